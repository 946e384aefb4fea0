// CPdfParser2: values, containers on damaged input, nesting, streams.
#include "pdf/objects/Parser2.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/object2_test_util.h"

using object2_test::CFakeFetcher;
using object2_test::Describe;
using object2_test::NewMemoryStream;
using object2_test::ReadAll;

namespace {

// Every value up to the end of input, described and joined with " | ".
std::string ParseAll(const std::string& in, IPdfFetcher* fetcher = nullptr) {
    CPdfLexer lexer(NewMemoryStream(in));
    CPdfParser2 parser(fetcher, &lexer);
    std::string out;
    for (int i = 0; i < 1000; ++i) {
        CPdfObject2 value = parser.NextObject();
        if (value.IsEOF()) {
            return out;
        }
        out += (out.empty() ? "" : " | ") + Describe(value);
    }
    return out + " | (no end)";
}

struct Case {
    const char* name;
    std::string in;
    std::string want;
};

TEST(Parser2Test, Values) {
    const Case kCases[] = {
        {"scalars", "1 -2.5 /N (s) <41> true null",
         "int:1 | real:-2.5 | name:N | str:s | hex:41 | bool:true | null"},
        {"array", "[1 [2 /x] ]", "[int:1 [int:2 name:x]]"},
        {"empty containers", "[] <<>>", "[] | <<>>"},
        {"dictionary", "<< /A 1 /B [true] /C << /D (e) >> >>",
         "<</A int:1 /B [bool:true] /C <</D str:e>>>>"},
        {"reference", "1 0 R", "ref:1,0"},
        {"references in containers", "[1 0 R 2 3 R 4] <</P 5 0 R>>",
         "[ref:1,0 ref:2,3 int:4] | <</P ref:5,0>>"},
        {"two integers without R", "1 2 3", "int:1 | int:2 | int:3"},
        {"object header", "7 0 obj", "int:7 | int:0 | cmd:obj"},
        {"real is no object number", "1.0 0 R", "real:1 | int:0 | cmd:R"},
        {"non-name keys skipped", "<< 1 /A 2 (k) [ /B 3 >>", "<</A int:2 /B int:3>>"},
        {"key without value dropped", "<< /A 1 /B >> 9", "<</A int:1>> | int:9"},
        {"name value", "<< /A /B /C /D >>", "<</A name:B /C name:D>>"},
        {"repeated key kept in order", "<< /A 1 /A 2 >>", "<</A int:1 /A int:2>>"},
        {"keyword inside an array", "[1 obj]", "[int:1 cmd:obj]"},
        {"stray ']' is a value", "]", "cmd:]"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ParseAll(c.in), c.want) << c.name;
    }
}

TEST(Parser2Test, DamagedContainersEndWithAnError) {
    // Each of these once waited for its closer forever; now the container
    // ends at once and the input after it is still readable.
    const Case kCases[] = {
        {"truncated array", "[1 2", "error"},
        {"truncated trailer", "<< /Size 3 /Root 1 0 R /ID [<aa> <bb>", "error"},
        {"truncated after key", "<< /A", "error"},
        {"truncated after value", "<</A 1", "error"},
        {"truncated nested dict", "[<</A [", "error"},
        {"error token in array", "[1 ) 2] 3", "error | int:2 | cmd:] | int:3"},
        {"error token as value", "<</A } /B 1>>", "error | name:B | int:1 | cmd:>>"},
        {"error token as key", "<< > /B 1>>", "error | name:B | int:1 | cmd:>>"},
        {"truncated reference", "[1 0", "error"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ParseAll(c.in), c.want) << c.name;
    }
}

TEST(Parser2Test, NestingIsCapped) {
    struct NestCase {
        const char* name;
        std::string in;
        bool ok;
    };
    auto nest = [](const char* open, const char* close, int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) {
            s += open;
        }
        for (int i = 0; i < depth; ++i) {
            s += close;
        }
        return s;
    };
    const NestCase kCases[] = {
        {"arrays at the limit", nest("[", "]", kMaxNesting), true},
        {"arrays past the limit", nest("[", "]", kMaxNesting + 1), false},
        {"dictionaries at the limit", nest("<</A ", ">>", kMaxNesting), true},
        {"dictionaries past the limit", nest("<</A ", ">>", kMaxNesting + 1), false},
        {"100000 x '['", std::string(100000, '['), false},
        {"100000 x '<</A'", nest("<</A", "", 100000), false},
        {"mixed", nest("[<</K ", "", 50000), false},
    };
    for (const NestCase& c : kCases) {
        CPdfLexer lexer(NewMemoryStream(c.in));
        CPdfParser2 parser(nullptr, &lexer);
        CPdfObject2 value = parser.NextObject();
        EXPECT_EQ(value.IsArray() || value.IsDict(), c.ok) << c.name;
        EXPECT_EQ(value.IsError(), !c.ok) << c.name;
    }
    // The depth counter came back down: the limit is still reachable.
    CPdfLexer lexer(NewMemoryStream(nest("[", "]", kMaxNesting)));
    CPdfParser2 parser(nullptr, &lexer);
    EXPECT_TRUE(parser.NextObject().IsArray());
}

TEST(Parser2Test, DecryptsStringsWithTheObjectKey) {
    const unsigned char fileKey[5] = {1, 2, 3, 4, 5};
    const int objNum = 12;
    const int genNum = 1;
    auto encrypt = [&](std::string text) {
        const std::string key = ComputeObjectKey(fileKey, 5, objNum, genNum, false);
        CRc4 rc4(reinterpret_cast<const unsigned char*>(key.data()), key.size());
        rc4.Transform(reinterpret_cast<unsigned char*>(&text[0]), text.size());
        return text;
    };
    const std::string hexCipher = BytesToHex(encrypt("in hex"));
    std::string literalCipher;
    for (char ch : encrypt("literal")) {
        const auto c = static_cast<unsigned char>(ch);
        // Octal escapes keep the cipher bytes clear of the string syntax.
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        literalCipher += buf;
    }
    CPdfLexer lexer(NewMemoryStream("<< /T <" + hexCipher + "> /L [(" + literalCipher +
                                    ")] /N /Name >> (" + literalCipher + ")"));
    CPdfParser2 parser(nullptr, &lexer);
    CPdfObject2 dict = parser.NextObject(fileKey, kCryptRC4, 5, objNum, genNum);
    EXPECT_EQ(Describe(dict), "<</T str:in hex /L [str:literal] /N name:Name>>");
    // Without decryption parameters strings come back as read.
    CPdfObject2 raw = parser.NextObject();
    EXPECT_EQ(raw.GetStringBytes(), encrypt("literal"));
}

// The bytes of a file, held as the file reader holds them: a memory stream
// that lives as long as every value parsed from it (stream values are
// windows over these bytes). Each parse reads a window of it, as Fetch does.
class CTestFile {
public:
    explicit CTestFile(const std::string& bytes) : m_base(NewMemoryStream(bytes)) {}
    ~CTestFile() { m_base->DecRef(); }
    CTestFile(const CTestFile&) = delete;
    CTestFile& operator=(const CTestFile&) = delete;

    // The first value; `after` receives the description of the next one.
    CPdfObject2 Parse(IPdfFetcher* fetcher, std::string* after = nullptr,
                      const unsigned char* fileKey = nullptr) {
        CPdfLexer lexer(m_base->MakeSubStream(0, false, 0, CPdfObject2()));
        CPdfParser2 parser(fetcher, &lexer);
        CPdfObject2 value = parser.NextObject(fileKey, kCryptRC4, 5, 3, 0);
        if (after != nullptr) {
            *after = Describe(parser.NextObject());
        }
        return value;
    }

private:
    CPdfStream2* m_base;
};

// For inputs that make no stream: the bytes are gone when this returns.
CPdfObject2 ParseFailingStream(const std::string& in, IPdfFetcher* fetcher) {
    CTestFile file(in);
    return file.Parse(fetcher);
}

TEST(Parser2Test, StreamLength) {
    CFakeFetcher fetcher;
    fetcher.Put(7, 0, CPdfObject2::MakeInt(4));
    fetcher.Put(8, 0, CPdfObject2::MakeInt(-1));
    struct StreamCase {
        const char* name;
        std::string in;
        std::string want;  // data read back, or "error"
    };
    const StreamCase kCases[] = {
        {"direct", "<</Length 4>>stream\r\nDATA\r\nendstream", "DATA"},
        {"LF after the keyword", "<</Length 4>>\nstream\nDATA\nendstream", "DATA"},
        {"CR after the keyword", "<</Length 4>> stream\rDATA endstream", "DATA"},
        {"line ends inside are data", "<</Length 4>>stream\nA\r\nB\r\nendstream", "A\r\nB"},
        {"through the fetcher", "<</Length 7 0 R>>stream\nDATA\nendstream", "DATA"},
        {"zero", "<</Length 0>>stream\r\nendstream", ""},
        {"zero, LF", "<</Length 0>>stream\nendstream", ""},
        {"ends at the end of input", "<</Length 4>>stream\nDATAendstream", "DATA"},
        {"negative", "<</Length -1>>stream\nDATA\nendstream", "error"},
        {"negative through the fetcher", "<</Length 8 0 R>>stream\nDATA\nendstream", "error"},
        {"largest int", "<</Length 2147483647>>stream\nDATA\nendstream", "error"},
        {"far past the bytes left", "<</Length 1000>>stream\nDATA\nendstream", "error"},
        {"missing object", "<</Length 9 0 R>>stream\nDATA\nendstream", "error"},
        {"real", "<</Length 4.0>>stream\nDATA\nendstream", "error"},
        {"absent", "<</Filter /FlateDecode>>stream\nDATA\nendstream", "error"},
        {"unsupported filter", "<</Length 4 /Filter /LZWDecode>>stream\nDATA\nendstream", "error"},
    };
    for (const StreamCase& c : kCases) {
        CTestFile file(c.in);
        CPdfObject2 value = file.Parse(&fetcher);
        if (c.want == "error") {
            EXPECT_TRUE(value.IsError()) << c.name << ": " << Describe(value);
            continue;
        }
        ASSERT_TRUE(value.IsStream()) << c.name << ": " << Describe(value);
        value.GetStream()->Reset();
        EXPECT_EQ(ReadAll(value.GetStream()), c.want) << c.name;
    }
}

TEST(Parser2Test, StreamLengthAtTheBytesLeft) {
    // After "stream\n" 14 bytes are left ("DATA\nendstream"). Length may run
    // to the very end (and then "endstream" is missing); one more is refused
    // before anything is read.
    const std::string tail = "stream\nDATA\nendstream";
    EXPECT_THROW(ParseFailingStream("<</Length 14>>" + tail, nullptr), PdfExcpt);
    EXPECT_TRUE(ParseFailingStream("<</Length 15>>" + tail, nullptr).IsError());
}

TEST(Parser2Test, MissingEndstreamThrows) {
    const char* const kInputs[] = {
        "<</Length 2>>stream\nDATA\nendstream",
        "<</Length 4>>stream\nDATA\nendobj",
        "<</Length 4>>stream\nDATA",
    };
    for (const char* in : kInputs) {
        try {
            ParseFailingStream(in, nullptr);
            ADD_FAILURE() << in;
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), "CPdfParser2::MakeStream") << in;
            EXPECT_EQ(e.GetMessage(), "Missing 'endstream'") << in;
        }
    }
}

TEST(Parser2Test, StreamKeepsItsDictionaryAndParsingGoesOn) {
    CFakeFetcher fetcher;
    std::string after;
    CTestFile file("<</Length 3 /Type /XRef>>stream\nabc\nendstream\nendobj");
    CPdfObject2 value = file.Parse(&fetcher, &after);
    ASSERT_TRUE(value.IsStream());
    const CPdfObject2& dict = value.GetStream()->GetDict();
    ASSERT_TRUE(dict.IsDict());
    EXPECT_TRUE(dict.GetDict()->Lookup("Type").IsName("XRef"));
    EXPECT_EQ(dict.GetDict()->GetFetcher(), &fetcher);
    EXPECT_EQ(after, "cmd:endobj");

    // The window holds the data alone, also after a reset.
    value.GetStream()->Reset();
    EXPECT_EQ(ReadAll(value.GetStream()), "abc");
    value.GetStream()->Reset();
    EXPECT_EQ(ReadAll(value.GetStream()), "abc");
}

TEST(Parser2Test, FlateStreamReadsBackDecoded) {
    std::string plain;
    for (int i = 0; i < 2000; ++i) {
        plain += "0 0 m 10 0 l S\n";
    }
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &size,
                       reinterpret_cast<const Bytef*>(plain.data()),
                       static_cast<uLong>(plain.size())),
              Z_OK);
    packed.resize(size);
    CTestFile file("<</Length " + std::to_string(packed.size()) +
                   " /Filter /FlateDecode>>stream\r\n" + packed + "\r\nendstream");
    CPdfObject2 value = file.Parse(nullptr);
    ASSERT_TRUE(value.IsStream());
    value.GetStream()->Reset();
    EXPECT_EQ(ReadAll(value.GetStream()), plain);
}

TEST(Parser2Test, EncryptedStreamIsDecryptedBeforeItsFilter) {
    const unsigned char fileKey[5] = {9, 8, 7, 6, 5};
    const std::string plain = "BT /F1 12 Tf (-8-id-8-) Tj ET";
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string data(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&data[0]), &size,
                       reinterpret_cast<const Bytef*>(plain.data()),
                       static_cast<uLong>(plain.size())),
              Z_OK);
    data.resize(size);
    const std::string key = ComputeObjectKey(fileKey, 5, 3, 0, false);
    CRc4 rc4(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    rc4.Transform(reinterpret_cast<unsigned char*>(&data[0]), data.size());

    CTestFile file("<</Length " + std::to_string(data.size()) + " /Filter /FlateDecode>>stream\n" +
                   data + "\nendstream");
    CPdfObject2 value = file.Parse(nullptr, nullptr, fileKey);
    ASSERT_TRUE(value.IsStream());
    value.GetStream()->Reset();
    EXPECT_EQ(ReadAll(value.GetStream()), plain);
}

TEST(Parser2Test, NoStreamInsideAStreamThatCannotBeAddressed) {
    // ISO 32000-1 7.5.7: object streams hold no streams. A lexer that reads
    // an embedded or decoded stream has no window to take the data from.
    CPdfStream2* source = NewMemoryStream("<</Length 1>>stream\nx\nendstream 5");
    auto* embed = new CPdfEmbedStream(source, false, 0, CPdfObject2());
    CPdfLexer lexer(embed);
    CPdfParser2 parser(nullptr, &lexer);
    EXPECT_TRUE(parser.NextObject().IsError());
}

}  // namespace
