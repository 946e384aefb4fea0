// Object model: rendering, bounds, ownership, string operations and crypt.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/objects_test_util.h"

using objects_test::RenderOf;

namespace {

using Factory = std::function<IPdfObject*()>;

IPdfObject* Real(double value) { return CPdfNumeric::CreateReal(value); }

IPdfObject* IntArray(int count) {
    auto* array = new CPdfArray();
    for (int i = 1; i <= count; ++i) {
        array->Append(new CPdfNumeric(i));
    }
    return array;
}

IPdfObject* StreamWith(const std::string& data) {
    auto* stream = new CPdfStream();
    stream->GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
    stream->SetDataCopy(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return stream;
}

struct RenderCase {
    const char* name;
    Factory make;
    std::string want;
};

const std::vector<RenderCase>& RenderCases() {
    static const std::vector<RenderCase> cases = {
        {"null", [] { return new CPdfNull(); }, "null"},
        {"true", [] { return new CPdfBoolean(true); }, "true"},
        {"false", [] { return new CPdfBoolean(false); }, "false"},
        {"integer", [] { return new CPdfNumeric(1); }, "1"},
        {"negative integer", [] { return new CPdfNumeric(-2147483647 - 1); }, "-2147483648"},
        {"real one has six decimals", [] { return Real(1.0); }, "1.000000"},
        {"real half", [] { return Real(0.5); }, "0.500000"},
        {"negative real", [] { return Real(-2.25); }, "-2.250000"},
        {"negative zero keeps its sign", [] { return Real(-0.0); }, "-0.000000"},
        {"below the last decimal", [] { return Real(-4e-7); }, "-0.000000"},
        {"rounded at the sixth decimal", [] { return Real(0.1234566); }, "0.123457"},
        {"the value, not its shortest decimal, is rounded", [] { return Real(0.1234565); },
         "0.123456"},
        {"exact tie rounds to even, down", [] { return Real(0.0078125); }, "0.007812"},
        {"exact tie rounds to even, up", [] { return Real(0.0234375); }, "0.023438"},
        {"large real", [] { return Real(123456789012.0); }, "123456789012.000000"},
        {"infinity is clamped, never 'inf'",
         [] { return Real(std::numeric_limits<double>::infinity()); },
         [] {
             char text[400];
             std::snprintf(text, sizeof text, "%f", DBL_MAX);
             return std::string(text);
         }()},
        {"NaN becomes zero, never 'nan'", [] { return Real(std::nan("")); }, "0.000000"},
        {"reference", [] { return new CPdfIndirectRef(12, 3); }, "12 3 R"},
        {"plain name", [] { return new CPdfName("Type"); }, "/Type"},
        {"empty name", [] { return new CPdfName(""); }, "/"},
        {"space escaped", [] { return new CPdfName("A B"); }, "/A#20B"},
        {"hash escaped", [] { return new CPdfName("A#42"); }, "/A#2342"},
        {"form feed escaped", [] { return new CPdfName("A\fB"); }, "/A#0cB"},
        {"byte above 0x7E escaped", [] { return new CPdfName("Caf\xE9"); }, "/Caf#e9"},
        {"delimiters escaped", [] { return new CPdfName("()<>[]{}/%"); },
         "/#28#29#3c#3e#5b#5d#7b#7d#2f#25"},
        {"control and DEL escaped", [] { return new CPdfName(std::string("\t\n\r\x7f", 4)); },
         "/#09#0a#0d#7f"},
        {"string always hex", [] { return new CPdfString(std::string("abc")); }, "<616263>"},
        {"string with NUL", [] { return new CPdfString(std::string("a\0b", 3)); }, "<610062>"},
        {"empty string", [] { return new CPdfString(); }, "<>"},
        {"hex-form digits as stored", [] { return CPdfString::CreateHexForm("4a4B7"); }, "<4a4B7>"},
        {"empty array", [] { return new CPdfArray(); }, "[]"},
        {"three integers", [] { return IntArray(3); }, "[ 1 2 3]"},
        {"line feed before every tenth element", [] { return IntArray(11); },
         "[ 1 2 3 4 5 6 7 8 9\n10 11]"},
        {"empty dictionary", [] { return new CPdfDictionary(); }, "<<\r\n>>"},
        {"keys in byte order",
         [] {
             auto* dict = new CPdfDictionary();
             dict->Set("Type", new CPdfName("Page"));
             dict->Set("Length", new CPdfNumeric(2));
             dict->Set("A", new CPdfNumeric(1));
             dict->Set("a", new CPdfNull());
             dict->Set("AB", new CPdfNull());
             return dict;
         },
         "<<\r\n/A 1\r\n/AB null\r\n/Length 2\r\n/Type /Page\r\n/a null\r\n>>"},
        {"key escaped like a name",
         [] {
             auto* dict = new CPdfDictionary();
             dict->Set("A B", new CPdfNumeric(1));
             return dict;
         },
         "<<\r\n/A#20B 1\r\n>>"},
        {"nested containers",
         [] {
             auto* inner = new CPdfDictionary();
             inner->Set("K", IntArray(2));
             auto* array = new CPdfArray();
             array->Append(inner);
             array->Append(new CPdfString(std::string("x")));
             auto* dict = new CPdfDictionary();
             dict->Set("Kids", array);
             return dict;
         },
         "<<\r\n/Kids [ <<\r\n/K [ 1 2]\r\n>> <78>]\r\n>>"},
        {"stream", [] { return StreamWith("DATA"); },
         "<<\r\n/Filter /FlateDecode\r\n/Length 4\r\n>>\r\nstream\r\nDATA\r\nendstream"},
        {"empty stream", [] { return StreamWith(""); },
         "<<\r\n/Filter /FlateDecode\r\n/Length 0\r\n>>\r\nstream\r\n\r\nendstream"},
        {"indirect object",
         [] {
             auto* indirect = new CPdfIndirect(7, 2);
             indirect->SetDirect(IntArray(1));
             return indirect;
         },
         "7 2 obj\r\n[ 1]\r\nendobj"},
        {"unparsed body copied as read",
         [] {
             const std::string text = "3 0 obj\n<</A (x)>> %c\nendobj";
             size_t consumed = 0;
             return CPdfIndirect::ParseFromBuf(
                 3, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed);
         },
         "3 0 obj\r\n\n<</A (x)>> %c\n\r\nendobj"},
    };
    return cases;
}

TEST(ObjectRender, EveryKindRendersExactly) {
    for (const RenderCase& c : RenderCases()) {
        std::unique_ptr<IPdfObject> object(c.make());
        EXPECT_EQ(RenderOf(*object), c.want) << c.name;
    }
}

// The bounds are estimates, but callers size buffers with them: they must never
// be below what Render writes.
TEST(ObjectRender, RealsRenderAsTheCLibraryPrintsThem) {
    // "%f" in the C locale, over reals of every magnitude.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 60);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::ldexp(mantissa(random), exponent(random));
        char want[400];
        std::snprintf(want, sizeof want, "%f", value);
        std::unique_ptr<IPdfObject> real(Real(value));
        ASSERT_EQ(RenderOf(*real), want) << std::hexfloat << value;
    }
}

TEST(ObjectRender, BoundCoversRendering) {
    for (const RenderCase& c : RenderCases()) {
        std::unique_ptr<IPdfObject> object(c.make());
        EXPECT_GE(AsRenderable(object.get())->GetMaxRenderingLen(),
                  static_cast<int64_t>(RenderOf(*object).size()))
            << c.name;
    }
}

TEST(ObjectRender, BoundOfAllEscapedNameAndKeys) {
    const std::string all(200, ' ');
    CPdfName name(all);
    EXPECT_EQ(RenderOf(name).size(), 3 * all.size() + 1);
    EXPECT_GE(name.GetMaxRenderingLen(), static_cast<int64_t>(3 * all.size() + 1));

    CPdfDictionary dict;
    dict.Set(all, new CPdfNull());
    EXPECT_GE(dict.GetMaxRenderingLen(), static_cast<int64_t>(RenderOf(dict).size()));
}

TEST(ObjectRender, HugeRealRendersWithinItsBound) {
    // "1" followed by 300 zeros, as a file may spell it.
    std::unique_ptr<CPdfIndirect> indirect =
        objects_test::ParseBody(" 1" + std::string(300, '0') + ".0 ");
    const std::string text = RenderOf(*indirect->GetDirect());
    EXPECT_EQ(text.size(), 301u + 7u);
    EXPECT_EQ(text.compare(0, 1, "1"), 0);
    EXPECT_GE(indirect->GetMaxRenderingLen(), static_cast<int64_t>(RenderOf(*indirect).size()));
}

// Each nesting level doubles a container's bound: 64 levels pass 2^63, which
// must saturate rather than wrap to a negative size.
TEST(ObjectRender, DeepNestBoundSaturates) {
    for (const int depth : {40, 64, 200}) {
        std::unique_ptr<IPdfObject> root(new CPdfNumeric(1));
        for (int i = 0; i < depth; ++i) {
            auto* array = new CPdfArray();
            array->Append(root.release());
            root.reset(array);
        }
        const int64_t bound = AsRenderable(root.get())->GetMaxRenderingLen();
        EXPECT_GT(bound, 0) << depth;
        const std::string text = RenderOf(*root);
        EXPECT_EQ(text.size(), static_cast<size_t>(2 * depth + 1 + depth)) << depth;
        EXPECT_GE(bound, static_cast<int64_t>(text.size())) << depth;
    }
}

TEST(ObjectRender, SaturatingArithmetic) {
    struct Case {
        const char* name;
        int64_t a, b, sum, product;
    };
    const int64_t max = INT64_MAX;
    const int64_t min = INT64_MIN;
    const Case cases[] = {
        {"small", 3, 4, 7, 12},
        {"sum at the top", max - 1, 1, max, max - 1},
        {"past the top", max, 1, max, max},
        {"past the bottom", min, -1, min, max},
        {"product overflows", int64_t(1) << 40, int64_t(1) << 40, (int64_t(1) << 41), max},
        {"negative product overflows", -(int64_t(1) << 40), int64_t(1) << 40, 0, min},
        {"zero", 0, max, max, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SatAdd(c.a, c.b), c.sum) << c.name;
        EXPECT_EQ(SatMul(c.a, c.b), c.product) << c.name;
    }
}

TEST(ObjectRender, IndirectWithoutObjectFails) {
    CPdfIndirect indirect(4, 0);
    try {
        RenderOf(indirect);
        FAIL() << "rendered an empty indirect object";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), "unknown");
        EXPECT_EQ(e.GetMessage(), "Error: NULL in indirect object");
    }
}

TEST(ObjectRender, RenderBufferIsExactAndOwnedByCaller) {
    CPdfString s(std::string("hello"));
    unsigned char* buffer = nullptr;
    int length = -1;
    s.Render(buffer, length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)),
              "<68656c6c6f>");
    std::free(buffer);
}

TEST(ObjectException, LocationAndMessage) {
    const PdfExcpt bare("Out of memory");
    EXPECT_EQ(bare.GetLocation(), "unknown");
    EXPECT_EQ(bare.Describe(), "unknown : Out of memory");
    int data = 0;
    try {
        throw PdfSmallBfrExcpt("CPdfDocument::Save()", "Buffer too small", &data, 1234);
    } catch (const PdfExcpt& e) {
        const auto* small = dynamic_cast<const PdfSmallBfrExcpt*>(&e);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->GetRequiredSize(), 1234);
        EXPECT_EQ(small->GetData(), &data);
        EXPECT_EQ(e.GetLocation(), "CPdfDocument::Save()");
    }
}

// ------------------------------------------------------------ numerics

TEST(ObjectNumeric, IntAndRealFields) {
    CPdfNumeric n(5);
    n.SetReal(2.5);
    EXPECT_FALSE(n.IsInteger());
    EXPECT_EQ(n.GetInt(), 0);
    EXPECT_EQ(n.GetNumber(), 2.5);
    n.SetInt(-3);
    EXPECT_TRUE(n.IsInteger());
    EXPECT_EQ(n.GetReal(), 0.0);
    EXPECT_EQ(n.GetNumber(), -3.0);
    n.SetReal(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(n.GetReal(), -DBL_MAX);
}

// ----------------------------------------------------------- containers

TEST(ObjectContainers, DictionaryOwnership) {
    CPdfDictionary dict;
    dict.AddNew("A", new CPdfNumeric(1));
    dict.AddNew("A", new CPdfNumeric(2));  // repeated key: first value wins
    EXPECT_EQ(static_cast<CPdfNumeric*>(dict.Get("A"))->GetInt(), 1);
    dict.AddNew("B", nullptr);
    EXPECT_EQ(dict.GetCount(), 1);

    dict.Set("A", new CPdfNumeric(3));  // replaces and deletes the old value
    EXPECT_EQ(static_cast<CPdfNumeric*>(dict.Get("A"))->GetInt(), 3);

    CPdfNumeric kept(9);
    dict.SetCopy("C", &kept);
    EXPECT_NE(dict.Get("C"), &kept);

    // An entry borrows the value: deleting it leaves the dictionary intact.
    std::unique_ptr<CPdfDictionaryEntry> entry(dict.GetEntry(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->GetKey()->GetString()), "A");
    IPdfObject* value = entry->GetValue();
    entry.reset();
    EXPECT_EQ(dict.Get("A"), value);
    EXPECT_EQ(static_cast<CPdfNumeric*>(dict.Get("A"))->GetInt(), 3);
    EXPECT_EQ(dict.GetEntry(2), nullptr);
    EXPECT_EQ(dict.GetEntry(-1), nullptr);

    // A cloned entry owns a copy of the value.
    std::unique_ptr<CPdfDictionaryEntry> borrowed(dict.GetEntry(1));
    std::unique_ptr<IPdfObject> owned(borrowed->Clone());
    EXPECT_NE(static_cast<CPdfDictionaryEntry*>(owned.get())->GetValue(), borrowed->GetValue());

    dict.Remove("A");
    EXPECT_EQ(dict.Get("A"), nullptr);
    dict.Set("C", nullptr);
    EXPECT_EQ(dict.GetCount(), 0);
}

TEST(ObjectContainers, DictionaryAddNewAllKeepsWhatIsThere) {
    CPdfDictionary dict;
    dict.Set("M", new CPdfNumeric(1));
    CPdfDictionary::NewEntries entries;
    entries.emplace_back("Z", std::make_unique<CPdfNumeric>(2));
    entries.emplace_back("M", std::make_unique<CPdfNumeric>(3));  // present: dropped
    entries.emplace_back("A", std::make_unique<CPdfNumeric>(4));
    entries.emplace_back("Z", std::make_unique<CPdfNumeric>(5));  // repeated: first wins
    entries.emplace_back("N", nullptr);                           // nothing to add
    dict.AddNewAll(std::move(entries));
    EXPECT_EQ(RenderOf(dict), "<<\r\n/A 4\r\n/M 1\r\n/Z 2\r\n>>");
    // Lookups and changes keep the key order.
    dict.Set("B", new CPdfNumeric(6));
    dict.AddNew("Y", new CPdfNumeric(7));
    dict.Remove("M");
    EXPECT_EQ(RenderOf(dict), "<<\r\n/A 4\r\n/B 6\r\n/Y 7\r\n/Z 2\r\n>>");
    EXPECT_EQ(dict.Get("M"), nullptr);
    EXPECT_EQ(dict.Get(std::string("Z")), dict.GetMap().back().second);
}

TEST(ObjectContainers, RepackKeepsTheRenderingAndParsesAgain) {
    struct Case {
        const char* name;
        std::string body;
        bool repacks;
    };
    const Case cases[] = {
        {"dictionary", "<< /Rect [72 699.5 1.0 712] /A << /URI (http://x/\\(y\\)) >> >>", true},
        {"array with a hex string and a reference", "[<4142> 3 0 R /N#20x -0.25]", true},
        {"number", "42", true},
        {"stream stays", "<< /Length 3 >>\nstream\nabc\nendstream", false},
    };
    for (const Case& c : cases) {
        size_t consumed = 0;
        const std::string text = "7 0 obj\n" + c.body + "\nendobj";
        std::unique_ptr<CPdfIndirect> object(CPdfIndirect::ParseFromBuf(
            7, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
        EXPECT_FALSE(object->Repack()) << c.name << ": nothing parsed yet";
        object->InternalParse();
        std::string before;
        object->AppendRendering(before);
        EXPECT_EQ(object->Repack(), c.repacks) << c.name;
        EXPECT_EQ(object->GetDirect() == nullptr, c.repacks) << c.name;
        std::string after;
        object->AppendRendering(after);
        EXPECT_EQ(after, before) << c.name;
        if (c.repacks) {
            object->InternalParse();
            std::string again;
            object->AppendRendering(again);
            EXPECT_EQ(again, before) << c.name << ": parsed from the repacked bytes";
        }
    }
}

TEST(ObjectContainers, CloneIsDeep) {
    auto* inner = new CPdfArray();
    inner->Append(new CPdfString(std::string("x")));
    CPdfDictionary dict;
    dict.Set("K", inner);
    std::unique_ptr<IPdfObject> copy(dict.Clone());
    auto* copiedInner = static_cast<CPdfArray*>(static_cast<CPdfDictionary*>(copy.get())->Get("K"));
    ASSERT_NE(copiedInner, inner);
    static_cast<CPdfString*>(copiedInner->GetAt(0))->SetBytes("changed");
    EXPECT_EQ(static_cast<CPdfString*>(inner->GetAt(0))->GetBytes(), "x");

    CPdfArray array;
    CPdfNumeric one(1);
    array.Add(&one);
    EXPECT_NE(array.GetAt(0), &one);
    CPdfArray other;
    other.Append(new CPdfNull());
    other.CopyFrom(array);
    EXPECT_EQ(RenderOf(other), "[ 1]");

    CPdfDictionary target;
    target.Set("K", new CPdfNull());
    target.CopyFrom(dict);  // keys present keep their value
    EXPECT_EQ(target.Get("K")->GetType(), kPdfTypeNull);
}

TEST(ObjectContainers, StreamLengthFollowsData) {
    CPdfStream stream;
    stream.GetDictionary().Set("Length", new CPdfIndirectRef(9, 0));
    stream.SetDataCopy(reinterpret_cast<const unsigned char*>("0123456789"), 10);
    auto* length = dynamic_cast<CPdfNumeric*>(stream.GetDictionary().Get("Length"));
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(length->IsInteger());
    EXPECT_EQ(length->GetInt(), 10);

    auto* data = static_cast<unsigned char*>(std::malloc(3));
    std::memcpy(data, "abc", 3);
    stream.SetData(data, 3, true);
    EXPECT_TRUE(stream.IsDecoded());
    EXPECT_EQ(static_cast<CPdfNumeric*>(stream.GetDictionary().Get("Length"))->GetInt(), 3);

    std::unique_ptr<IPdfObject> copy(stream.Clone());
    auto* cloned = static_cast<CPdfStream*>(copy.get());
    EXPECT_NE(cloned->GetData(), stream.GetData());
    EXPECT_EQ(RenderOf(*cloned), RenderOf(stream));
}

TEST(ObjectContainers, IndirectKindFromBody) {
    struct Case {
        const char* name;
        const char* body;
        bool stream, dictionary;
    };
    const Case cases[] = {
        {"dictionary", " \n<</A 1>>\n", false, true},
        {"stream", "<</Length 1>>stream\nx\nendstream", true, false},
        {"array", "[1]", false, false},
        {"'stream' anywhere counts", "(a stream)", true, false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("obj") + c.body + "endobj";
        size_t consumed = 0;
        std::unique_ptr<CPdfIndirect> indirect(CPdfIndirect::ParseFromBuf(
            1, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
        EXPECT_EQ(indirect->IsStream(), c.stream) << c.name;
        EXPECT_EQ(indirect->IsDictionary(), c.dictionary) << c.name;
    }
}

// -------------------------------------------------------------- strings

TEST(ObjectString, TextOfStoredBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "abc", "abc"},
        {"UTF-16BE narrowed", std::string("\xFE\xFF\0A\0B", 6), "AB"},
        {"UTF-16LE narrowed",
         std::string("\xFF\xFE"
                     "A\0B\0",
                     6),
         "AB"},
        {"mark alone is kept", "\xFE\xFF", "\xFE\xFF"},
    };
    for (const Case& c : cases) {
        CPdfString s(c.bytes);
        EXPECT_EQ(std::string(s.GetString()), c.want) << c.name;
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.bytes.size())) << c.name;
    }
    // The text is rebuilt on each call; a hex-form string shows its digits, its
    // value is the decoded bytes.
    std::unique_ptr<CPdfString> hex(CPdfString::CreateHexForm("687474703a"));
    EXPECT_STREQ(hex->GetString(), "687474703a");
    EXPECT_EQ(hex->GetBytes(), "http:");
    EXPECT_FALSE(hex->IsByteForm());
}

TEST(ObjectString, HexConversion) {
    struct Case {
        const char* name;
        std::string digits;
        int width;
        std::string bytes;
    };
    const Case cases[] = {
        {"pairs, either case", "4a4B", 2, "JK"},
        {"odd final digit padded with 0", "414", 2, "A@"},
        {"white space skipped", "4 1\n42", 2, "AB"},
        {"empty", "", 2, ""},
        {"two-byte units keep the low byte", "00410142", 4, "AB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToBytes(c.digits, c.width), c.bytes) << c.name;
    }
    EXPECT_EQ(BytesToHex(std::string("\x00\xff\x1a", 3)), "00ff1a");
    EXPECT_EQ(BytesToHex("AB", 4), "00410042");

    CPdfString s(std::string("\x01\xAB", 2));
    s.ConvertToHexForm();
    EXPECT_FALSE(s.IsByteForm());
    EXPECT_EQ(RenderOf(s), "<01ab>");
    s.ConvertToByteForm();
    EXPECT_EQ(s.GetBytes(), std::string("\x01\xAB", 2));
}

TEST(ObjectString, ReplaceBytes) {
    struct Case {
        const char* name;
        std::string bytes, search, replacement;
        int position;
        std::string want;
        bool replaced;
    };
    const Case cases[] = {
        {"whole content", "-8-x-8-", "-8-x-8-", "abc", 0, "abc", true},
        {"every occurrence", "a-b-c", "-", "+", 0, "a+b+c", true},
        {"replacement contains search", "aXa", "a", "aa", 0, "aaXaa", true},
        {"replacement equals search", "aaa", "a", "a", 0, "aaa", true},
        {"no overlap", "aaaa", "aa", "b", 0, "bb", true},
        {"shrinks to nothing", "xyxy", "xy", "", 0, "", true},
        {"at exact position", "abab", "ab", "Z", 2, "abZ", true},
        {"position not an occurrence", "abab", "ab", "Z", 1, "abab", false},
        {"position past the end", "abab", "ab", "Z", 3, "abab", false},
        {"not found", "abc", "d", "e", 0, "abc", false},
        {"search longer than string", "ab", "abc", "e", 0, "ab", false},
        {"empty search replaces nothing", "abc", "", "e", 0, "abc", false},
        {"bytes, not text", std::string("a\0b", 3), std::string("\0", 1), "-", 0, "a-b", true},
    };
    for (const Case& c : cases) {
        CPdfString s(c.bytes);
        EXPECT_EQ(s.ReplaceBytes(c.search, c.replacement, c.position), c.replaced) << c.name;
        EXPECT_EQ(s.GetBytes(), c.want) << c.name;
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.want.size())) << c.name;
    }
    std::unique_ptr<CPdfString> hex(CPdfString::CreateHexForm("2d382d61622d382d"));  // -8-ab-8-
    EXPECT_TRUE(hex->ReplaceBytes("-8-ab-8-", "XY", 0));
    EXPECT_TRUE(hex->IsByteForm());
    EXPECT_EQ(RenderOf(*hex), "<5859>");
}

// ---------------------------------------------------------------- crypt

const unsigned char kFileKey[5] = {0x01, 0x23, 0x45, 0x67, 0x89};

std::string Rc4(const std::string& key, const std::string& data) {
    std::string out = data;
    CRc4 rc4(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    rc4.Transform(reinterpret_cast<unsigned char*>(&out[0]), out.size());
    return out;
}

// AESV2 always uses a 128-bit file key (ISO 32000-1 7.6.3.2).
const unsigned char kAesFileKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                       0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

std::string ObjectKey(int objNum, int genNum, bool aes) {
    return aes ? ComputeObjectKey(kAesFileKey, 16, objNum, genNum, true)
               : ComputeObjectKey(kFileKey, 5, objNum, genNum, false);
}

// Encryption derives the object key in CPdfIndirect; decryption derives it per
// string and stream. Both must agree, and both work on bytes, not hex digits.
TEST(ObjectCrypt, EncryptThenDecryptRestoresEveryString) {
    auto* dict = new CPdfDictionary();
    dict->Set("Title", new CPdfString(std::string("Caf\xE9 report")));
    dict->Set("URI", CPdfString::CreateHexForm("687474703a2f2f782e636f6d"));  // http://x.com
    auto* kids = new CPdfArray();
    kids->Append(new CPdfString(std::string("in an array")));
    dict->Set("Kids", kids);
    CPdfIndirect indirect(12, 0);
    indirect.SetDirect(dict);

    indirect.Crypt(kFileKey, 5, kCryptRC4, 0, 0, 1, true);
    auto* title = static_cast<CPdfString*>(dict->Get("Title"));
    EXPECT_EQ(title->GetBytes(), Rc4(ObjectKey(12, 0, false), "Caf\xE9 report"));
    EXPECT_TRUE(static_cast<CPdfString*>(dict->Get("URI"))->IsByteForm());

    indirect.Crypt(kFileKey, 5, kCryptRC4, 0, 0, 1, false);
    EXPECT_EQ(title->GetBytes(), "Caf\xE9 report");
    EXPECT_EQ(static_cast<CPdfString*>(dict->Get("URI"))->GetBytes(), "http://x.com");
    EXPECT_EQ(static_cast<CPdfString*>(kids->GetAt(0))->GetBytes(), "in an array");
}

TEST(ObjectCrypt, HexFormStringDecryptsFromItsBytes) {
    const std::string cipher = Rc4(ObjectKey(7, 0, false), "http://x.com/-8-ab-8-");
    std::unique_ptr<CPdfString> s(CPdfString::CreateHexForm(BytesToHex(cipher)));
    s->Crypt(kFileKey, 5, kCryptRC4, 7, 0, 1, false);
    EXPECT_EQ(s->GetBytes(), "http://x.com/-8-ab-8-");

    // Members of object streams were decrypted with their stream.
    std::unique_ptr<CPdfString> member(CPdfString::CreateHexForm(BytesToHex(cipher)));
    member->Crypt(kFileKey, 5, kCryptRC4, 7, 0, 2, false);
    EXPECT_EQ(member->GetBytes(), cipher);
}

// AES-128-CBC data carries a 16-byte IV and padding, so decryption shortens it;
// /Length (even an indirect one) must follow.
TEST(ObjectCrypt, AesStreamLengthFollowsDecryptedData) {
    const std::string key = ObjectKey(5, 0, true);
    ASSERT_EQ(key.size(), 16u);
    const std::string plain = "hello world";
    std::string padded = plain + std::string(5, '\x05');
    unsigned char block[16] = {0x42, 0x13, 0x99, 0x01, 0xAA, 0x55, 0x10, 0x20,
                               0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0};
    unsigned char decrypted[16];
    CAes128Decryptor aes(reinterpret_cast<const unsigned char*>(key.data()));
    aes.DecryptBlock(block, decrypted);
    // CBC: plain = D(C) xor IV, so choose the IV that yields the padded text.
    std::string data(16, '\0');
    for (int i = 0; i < 16; ++i) {
        data[static_cast<size_t>(i)] = static_cast<char>(
            decrypted[i] ^ static_cast<unsigned char>(padded[static_cast<size_t>(i)]));
    }
    data.append(reinterpret_cast<const char*>(block), 16);

    CPdfStream stream;
    stream.SetDataCopy(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    stream.GetDictionary().Set("Length", new CPdfIndirectRef(9, 0));
    stream.Crypt(kAesFileKey, 16, kCryptAES, 5, 0, 1, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()),
                          static_cast<size_t>(stream.GetDataLength())),
              plain);
    const std::string text = RenderOf(stream);
    EXPECT_NE(text.find("/Length 11\r\n"), std::string::npos) << text;
}

TEST(ObjectCrypt, StreamEncryptionKeepsLengthExact) {
    auto* stream = static_cast<CPdfStream*>(StreamWith("plain data"));
    stream->GetDictionary().Set("Length", new CPdfIndirectRef(3, 0));
    stream->GetDictionary().Set("Name", new CPdfString(std::string("dict string")));
    CPdfIndirect indirect(4, 0);
    indirect.SetDirect(stream);
    indirect.Crypt(kFileKey, 5, kCryptRC4, 0, 0, 1, true);
    const std::string key = ObjectKey(4, 0, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()), 10),
              Rc4(key, "plain data"));
    EXPECT_EQ(static_cast<CPdfString*>(stream->GetDictionary().Get("Name"))->GetBytes(),
              Rc4(key, "dict string"));
    auto* length = dynamic_cast<CPdfNumeric*>(stream->GetDictionary().Get("Length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->GetInt(), 10);
}

}  // namespace
