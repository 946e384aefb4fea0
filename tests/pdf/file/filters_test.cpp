// Whole-buffer filters on CPdfStream: Inflate through the filter list and
// Deflate before saving.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf/file/StreamFilters.h"
#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/file/stream_test_util.h"

namespace {

using stream_test::ZlibCompress;
using stream_test::ZlibInflate;

std::string DataOf(const CPdfStream& stream) {
    if (stream.GetDataLength() == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetDataLength()));
}

int LengthEntry(const CPdfStream& stream) {
    const auto* length = dynamic_cast<const CPdfNumeric*>(stream.GetDictionary().Get("Length"));
    return length != nullptr ? length->GetInt() : -1;
}

CPdfArray* Names(std::vector<const char*> names) {
    auto* array = new CPdfArray;
    for (const char* name : names) {
        array->Append(new CPdfName(name));
    }
    return array;
}

void SetData(CPdfStream& stream, const std::string& data) {
    stream.SetDataCopy(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

bool HasFilter(const CPdfStream& stream) {
    return stream.GetDictionary().Get("Filter") != nullptr ||
           stream.GetDictionary().Get("F") != nullptr;
}

// Base-85 digits of `data` (whole groups; a final partial group of n bytes
// as n + 1 characters).
std::string Ascii85(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 4) {
        const size_t n = std::min<size_t>(4, data.size() - i);
        uint32_t value = 0;
        for (size_t k = 0; k < 4; ++k) {
            value = (value << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

const std::string kText = "BT /F1 12 Tf 72 720 Td (Hello, -8-abc-8- world) Tj ET\n";

struct InflateCase {
    const char* name;
    std::function<void(CPdfDictionary&)> dict;
    std::string data;
    const char* error;     // message raised, or null
    std::string wantData;  // afterwards
    bool wantDecoded;
    bool wantFilter;  // "Filter" or "F" still present
};

// Streams as Inflate meets them, and what it makes of them.
std::vector<InflateCase> InflateCases() {
    const std::string zlib = ZlibCompress(kText);
    const std::string a85zlib = Ascii85(zlib);
    return {
        {"FlateDecode", [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); },
         zlib, nullptr, kText, true, false},
        {"Fl under the key F", [](CPdfDictionary& d) { d.Set("F", new CPdfName("Fl")); }, zlib,
         nullptr, kText, true, false},
        {"ASCII85Decode", [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("ASCII85Decode")); },
         "E+EP~>", nullptr, "pdf", true, false},
        {"A85 then Flate",
         [](CPdfDictionary& d) {
             d.Set("Filter", Names({"A85", "FlateDecode"}));
         },
         a85zlib, nullptr, kText, true, false},
        {"no filter: marked decoded and kept uncompressed", [](CPdfDictionary&) {}, "raw", nullptr,
         "raw", true, false},
        {"trailing bytes after the deflate data are ignored",
         [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); }, zlib + "\r\n",
         nullptr, kText, true, false},
        {"truncated deflate data keeps what it decoded",
         [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); },
         zlib.substr(0, zlib.size() / 2), nullptr, ZlibInflate(zlib.substr(0, zlib.size() / 2)).out,
         true, false},
        {"ASCIIHexDecode in an array",
         [](CPdfDictionary& d) {
             d.Set("Filter", Names({"FlateDecode", "ASCIIHexDecode"}));
         },
         zlib, "Unsupported filter", zlib, false, true},
        {"unknown single filter",
         [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("LZWDecode")); }, zlib,
         "Unsupported filter", zlib, false, true},
        {"filter given as a reference",
         [](CPdfDictionary& d) { d.Set("Filter", new CPdfIndirectRef(5, 0)); }, zlib,
         "Ref object. todo list", zlib, false, true},
        {"reference inside the filter array",
         [](CPdfDictionary& d) {
             CPdfArray* a = Names({"FlateDecode"});
             a->Append(new CPdfIndirectRef(5, 0));
             d.Set("Filter", a);
         },
         zlib, "Ref object. todo list", zlib, false, true},
        {"FunctionType after a filter array: left compressed",
         [](CPdfDictionary& d) {
             d.Set("Filter", Names({"FlateDecode"}));
             d.Set("FunctionType", new CPdfNumeric(4));
         },
         zlib, nullptr, zlib, false, true},
        {"FunctionType after a single filter name: decoded",
         [](CPdfDictionary& d) {
             d.Set("Filter", new CPdfName("FlateDecode"));
             d.Set("FunctionType", new CPdfNumeric(4));
         },
         zlib, nullptr, kText, true, false},
        {"FunctionType without a filter: left as it is",
         [](CPdfDictionary& d) { d.Set("FunctionType", new CPdfNumeric(0)); }, "raw", nullptr,
         "raw", false, false},
        {"corrupt deflate data",
         [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); },
         zlib.substr(0, 2) + std::string(40, '\xff'), "Failed to inflate data",
         zlib.substr(0, 2) + std::string(40, '\xff'), false, true},
        {"bad zlib header", [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); },
         "\x78\x9d" + zlib.substr(2), "Failed to inflate data", "\x78\x9d" + zlib.substr(2), false,
         true},
        {"a failing second filter keeps the first one's result",
         [](CPdfDictionary& d) {
             d.Set("Filter", Names({"ASCII85Decode", "FlateDecode"}));
         },
         "E+EP~>", "Failed to inflate data", "pdf", false, true},
        {"no data: left alone", [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("Bogus")); },
         "", nullptr, "", false, true},
    };
}

TEST(Inflate, FilterLists) {
    const std::vector<InflateCase> cases = InflateCases();
    for (const InflateCase& c : cases) {
        CPdfStream stream;
        c.dict(stream.GetDictionary());
        SetData(stream, c.data);
        try {
            stream.Inflate();
            EXPECT_EQ(c.error, nullptr) << c.name << ": nothing raised";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), "CPdfStream::Inflate()") << c.name;
            EXPECT_EQ(e.GetMessage(), c.error != nullptr ? c.error : "") << c.name;
        }
        EXPECT_TRUE(DataOf(stream) == c.wantData) << c.name;
        EXPECT_EQ(LengthEntry(stream), stream.GetDataLength()) << c.name;
        EXPECT_EQ(stream.IsDecoded(), c.wantDecoded) << c.name;
        EXPECT_EQ(HasFilter(stream), c.wantFilter) << c.name;
    }
}

// Everything a stream shows: the error of the last step, its rendering
// (dictionary and data), length and flags.
struct Shown {
    std::string error;
    std::string rendering;
    int length = 0;
    bool decoded = false;
    bool recompress = false;
};

Shown Show(const CPdfStream& stream, const std::string& error) {
    Shown shown;
    shown.error = error;
    stream.AppendRendering(shown.rendering);
    shown.length = stream.GetDataLength();
    shown.decoded = stream.IsDecoded();
    shown.recompress = stream.GetRecompress();
    return shown;
}

template <class F> std::string ErrorOf(F&& step) {
    try {
        step();
    } catch (const PdfExcpt& e) {
        return e.GetLocation() + " : " + e.GetMessage();
    }
    return {};
}

void ExpectSame(const Shown& got, const Shown& want, const std::string& name) {
    EXPECT_EQ(got.error, want.error) << name;
    EXPECT_TRUE(got.rendering == want.rendering) << name;
    EXPECT_EQ(got.length, want.length) << name;
    EXPECT_EQ(got.decoded, want.decoded) << name;
    EXPECT_EQ(got.recompress, want.recompress) << name;
}

TEST(Inflate, DeferredActsAsInflate) {
    // InflateDeferred keeps decoded data packed in its stored form, but
    // whatever is asked of the stream afterwards (rendering, data, a second
    // Inflate, Deflate, encryption, a copy) answers as after Inflate, errors
    // and partial results included.
    std::vector<InflateCase> cases = InflateCases();
    InflateCase large{"large FlateDecode content (held packed)", nullptr, "", nullptr, "", true,
                      false};
    for (int line = 0; line < 200; ++line) {
        large.wantData += "BT /F1 12 Tf 72 " + std::to_string(line) + " Td (line) Tj ET\n";
    }
    large.dict = [](CPdfDictionary& d) { d.Set("Filter", new CPdfName("FlateDecode")); };
    large.data = ZlibCompress(large.wantData);
    cases.push_back(large);
    const unsigned char key[5] = {1, 2, 3, 4, 5};
    const std::vector<std::pair<const char*, std::function<void(CPdfStream&)>>> afterwards = {
        {"nothing", [](CPdfStream&) {}},
        {"Inflate again", [](CPdfStream& s) { s.Inflate(); }},
        {"Deflate", [](CPdfStream& s) { s.Deflate(); }},
        {"encrypted", [&](CPdfStream& s) { s.Crypt(key, 5, kCryptRC4, 7, 0, 0, true); }},
        {"Deflate of a copy",
         [](CPdfStream& s) {
             std::unique_ptr<CPdfStream> copy(static_cast<CPdfStream*>(s.Clone()));
             copy->Deflate();
             std::string rendering;
             copy->AppendRendering(rendering);
             s.SetDataCopy(reinterpret_cast<const unsigned char*>(rendering.data()),
                           rendering.size());
         }},
        {"data read", [](CPdfStream& s) { (void)s.GetData(); }},
    };
    for (const InflateCase& c : cases) {
        for (const auto& after : afterwards) {
            const std::string name = std::string(c.name) + ", then " + after.first;
            CPdfStream inflated;
            CPdfStream deferred;
            for (CPdfStream* s : {&inflated, &deferred}) {
                c.dict(s->GetDictionary());
                SetData(*s, c.data);
            }
            const std::string error = ErrorOf([&]() { inflated.Inflate(); });
            std::vector<unsigned char> decoded;
            EXPECT_EQ(ErrorOf([&]() { deferred.InflateDeferred(&decoded); }), error) << name;
            if (deferred.IsPacked()) {
                EXPECT_TRUE(std::string(decoded.begin(), decoded.end()) == c.wantData) << name;
                std::string copied(static_cast<size_t>(deferred.GetDataLength()), '\0');
                deferred.CopyData(reinterpret_cast<unsigned char*>(&copied[0]));
                EXPECT_TRUE(copied == c.wantData) << name;
            }
            if (&c == &cases.back()) {
                EXPECT_TRUE(deferred.IsPacked()) << name;
            }
            ExpectSame(Show(deferred, ErrorOf([&]() { after.second(deferred); })),
                       Show(inflated, ErrorOf([&]() { after.second(inflated); })), name);
            EXPECT_TRUE(DataOf(deferred) == DataOf(inflated)) << name;
        }
    }
}

TEST(Deflate, DeflatedDataActsAsItsContent) {
    // A stream given its data by their Deflate form shows that data in every
    // way, and Deflate takes the form as it is (unless the stream is to stay
    // uncompressed).
    const std::string content = std::string(300, 'q') + kText + std::string(300, 'Q');
    CHeapBytes deflated;
    int deflatedLength = 0;
    DeflateBytes(reinterpret_cast<const unsigned char*>(content.data()),
                 static_cast<int>(content.size()), deflated, deflatedLength);
    const std::string form(reinterpret_cast<const char*>(deflated.get()),
                           static_cast<size_t>(deflatedLength));
    const unsigned char key[5] = {5, 4, 3, 2, 1};
    const std::vector<std::pair<const char*, std::function<void(CPdfStream&)>>> afterwards = {
        {"nothing", [](CPdfStream&) {}},
        {"Deflate", [](CPdfStream& s) { s.Deflate(); }},
        {"no recompression, Deflate",
         [](CPdfStream& s) {
             s.SetRecompress(false);
             s.Deflate();
         }},
        {"Deflate, Inflate",
         [](CPdfStream& s) {
             s.Deflate();
             s.Inflate();
         }},
        {"encrypted", [&](CPdfStream& s) { s.Crypt(key, 5, kCryptRC4, 9, 0, 0, true); }},
        {"copied", [](CPdfStream& s) {
             std::unique_ptr<CPdfStream> copy(static_cast<CPdfStream*>(s.Clone()));
             std::string rendering;
             copy->AppendRendering(rendering);
             s.SetDataCopy(reinterpret_cast<const unsigned char*>(rendering.data()),
                           rendering.size());
         }},
    };
    for (const auto& after : afterwards) {
        CPdfStream plain;
        CPdfStream packed;
        for (CPdfStream* s : {&plain, &packed}) {
            s->GetDictionary().Set("Filter", new CPdfName("LZWDecode"));
            s->GetDictionary().Set("Type", new CPdfName("XObject"));
            SetData(*s, "old data");
            s->GetDictionary().Remove("Filter");
        }
        SetData(plain, content);
        plain.SetDecoded(true);
        CHeapBytes copy(static_cast<unsigned char*>(std::malloc(form.size())));
        std::memcpy(copy.get(), form.data(), form.size());
        packed.SetDeflatedData(std::move(copy), deflatedLength, static_cast<int>(content.size()));
        EXPECT_TRUE(packed.IsPacked()) << after.first;
        ExpectSame(Show(packed, ErrorOf([&]() { after.second(packed); })),
                   Show(plain, ErrorOf([&]() { after.second(plain); })), after.first);
        EXPECT_TRUE(DataOf(packed) == DataOf(plain)) << after.first;
    }
    CPdfStream packed;
    CHeapBytes copy(static_cast<unsigned char*>(std::malloc(form.size())));
    std::memcpy(copy.get(), form.data(), form.size());
    packed.SetDeflatedData(std::move(copy), deflatedLength, static_cast<int>(content.size()));
    packed.Deflate();
    EXPECT_TRUE(DataOf(packed) == form);
    EXPECT_EQ(LengthEntry(packed), deflatedLength);
}

TEST(Inflate, AlreadyDecodedRaises) {
    CPdfStream stream;
    SetData(stream, "x");
    stream.SetDecoded(true);
    try {
        stream.Inflate();
        ADD_FAILURE() << "nothing raised";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetMessage(), "The stream is already uncompressed");
    }
}

TEST(Inflate, KeepsDecodeParms) {
    CPdfStream stream;
    stream.GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
    auto* parms = new CPdfDictionary;
    parms->Set("Predictor", new CPdfNumeric(12));
    stream.GetDictionary().Set("DecodeParms", parms);
    SetData(stream, ZlibCompress(kText));
    stream.Inflate();
    EXPECT_NE(stream.GetDictionary().Get("DecodeParms"), nullptr);
}

// Far better than 100:1 compression is common for page content: nothing is cut.
TEST(Inflate, HighlyCompressedPageInflatesFully) {
    std::string page;
    for (int i = 0; i < 70000; ++i) {
        page += "0 0 m 10 0 l S\n";
    }
    page += "BT (-8-abc-8-) Tj ET\n";
    const std::string zlib = ZlibCompress(page, 9);
    ASSERT_LT(zlib.size(), 10000u);
    ASSERT_GT(page.size(), 100 * zlib.size());
    CPdfStream stream;
    stream.GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
    SetData(stream, zlib);
    stream.Inflate();
    EXPECT_EQ(stream.GetDataLength(), static_cast<int>(page.size()));
    EXPECT_TRUE(DataOf(stream) == page);
}

TEST(Inflate, OutputLimit) {
    const int64_t limit = 1 << 20;
    struct Case {
        const char* name;
        size_t plainSize;
        bool wantOk;
    };
    const Case kCases[] = {
        {"exactly the limit", static_cast<size_t>(limit), true},
        {"one byte over the limit", static_cast<size_t>(limit) + 1, false},
        {"far over the limit", static_cast<size_t>(limit) * 8, false},
    };
    for (const Case& c : kCases) {
        const std::string zlib = ZlibCompress(std::string(c.plainSize, '\0'), 9);
        ASSERT_LT(zlib.size(), 10000u) << c.name;
        CPdfStream stream;
        stream.GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
        SetData(stream, zlib);
        try {
            InflateStream(stream, limit);
            EXPECT_TRUE(c.wantOk) << c.name << ": nothing raised";
            EXPECT_EQ(stream.GetDataLength(), static_cast<int>(c.plainSize)) << c.name;
        } catch (const PdfExcpt& e) {
            EXPECT_FALSE(c.wantOk) << c.name;
            EXPECT_EQ(e.GetLocation(), "CPdfStream::Inflate()") << c.name;
            EXPECT_EQ(e.GetMessage(), "Failed to inflate data") << c.name;
            EXPECT_TRUE(DataOf(stream) == zlib) << c.name << ": data unchanged";
            EXPECT_FALSE(stream.IsDecoded()) << c.name;
            EXPECT_TRUE(HasFilter(stream)) << c.name;
        }
    }
}

TEST(Deflate, RoundTripsThroughInflate) {
    struct Case {
        const char* name;
        std::string data;
    };
    std::string noise(100000, '\0');
    uint32_t state = 1;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const Case kCases[] = {
        {"one byte", "x"},
        {"text", kText},
        {"incompressible bytes", noise},
    };
    for (const Case& c : kCases) {
        CPdfStream stream;
        stream.GetDictionary().Set("F", new CPdfName("Fl"));
        SetData(stream, ZlibCompress(c.data));
        stream.Inflate();
        stream.Deflate();
        EXPECT_FALSE(stream.IsDecoded()) << c.name;
        const auto* filter = dynamic_cast<const CPdfName*>(stream.GetDictionary().Get("Filter"));
        ASSERT_NE(filter, nullptr) << c.name;
        EXPECT_EQ(filter->GetBytes(), "FlateDecode") << c.name;
        EXPECT_EQ(LengthEntry(stream), stream.GetDataLength()) << c.name;
        EXPECT_TRUE(ZlibInflate(DataOf(stream)).out == c.data) << c.name;
        stream.Inflate();
        EXPECT_TRUE(DataOf(stream) == c.data) << c.name;
    }
}

// Compressors are reset and used again, by whichever thread comes next.
// Every stream must come out exactly as a fresh zlib state at level 9 makes
// it, whatever streams the compressor made before, on either side of the
// size that goes through the compressor's own buffer.
TEST(Deflate, ReusedCompressorsMakeTheBytesOfAFreshOne) {
    std::string noise(70000, '\0');
    uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const std::vector<std::string> inputs = {
        "x",
        kText,
        noise.substr(0, 60000),  // output within the compressor's buffer
        noise,                   // output made in a block of its own
        std::string(3 << 20, 'a'),
        "BT /F1 12 Tf 72 700 Td (again) Tj ET",
    };
    std::vector<std::string> fresh;
    for (const std::string& input : inputs) {
        fresh.push_back(ZlibCompress(input, 9));
        ASSERT_FALSE(fresh.back().empty());
    }
    const auto deflate = [](const std::string& input) {
        CHeapBytes out;
        int length = 0;
        DeflateBytes(reinterpret_cast<const unsigned char*>(input.data()),
                     static_cast<int>(input.size()), out, length);
        return std::string(reinterpret_cast<const char*>(out.get()), static_cast<size_t>(length));
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_TRUE(deflate(inputs[i]) == fresh[i]) << "round " << round << ", input " << i;
        }
    }

    // Empty data is refused before any compressor is taken; the next
    // stream comes out as before.
    CHeapBytes none;
    int noneLength = 0;
    EXPECT_THROW(DeflateBytes(nullptr, 0, none, noneLength), PdfExcpt);
    EXPECT_TRUE(deflate(inputs[1]) == fresh[1]);

    // Several threads at once, each in its own order.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 5; ++round) {
                for (size_t k = 0; k < inputs.size(); ++k) {
                    const size_t i = (k + t) % inputs.size();
                    if (i != 4 && deflate(inputs[i]) != fresh[i]) {  // skip the 3 MB input
                        ++wrong[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
}

TEST(Deflate, StreamsThatAreNotCompressed) {
    // A stream read without a filter is written back as it was.
    CPdfStream plain;
    SetData(plain, "raw bytes");
    plain.Inflate();
    plain.Deflate();
    EXPECT_EQ(DataOf(plain), "raw bytes");
    EXPECT_FALSE(HasFilter(plain));

    struct Case {
        const char* name;
        std::string data;
        bool decoded;
        const char* error;
    };
    const Case kCases[] = {
        {"still compressed", "x", false, "The stream is already compressed"},
        {"zero bytes", "", true, "Cannot deflate stream data."},
    };
    for (const Case& c : kCases) {
        CPdfStream stream;
        SetData(stream, c.data);
        stream.SetDecoded(c.decoded);
        try {
            stream.Deflate();
            ADD_FAILURE() << c.name << ": nothing raised";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), "CPdfStream::Deflate()") << c.name;
            EXPECT_EQ(e.GetMessage(), c.error) << c.name;
        }
        EXPECT_EQ(DataOf(stream), c.data) << c.name;
        EXPECT_FALSE(HasFilter(stream)) << c.name;
    }
}

}  // namespace
