// Memory, embed and filter streams of the second layer, and the filter chain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pdf/file/Stream2.h"
#include "pdf/objects/PdfExcpt.h"
#include "tests/pdf/file/stream_test_util.h"

namespace {

using namespace stream_test;

// Reads up to `count` bytes from the current position.
std::string ReadBytes(CPdfStream2& stream, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int c = stream.GetChar();
        if (c < 0) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A stream of the fixed bytes "0123456789" that counts its deletion.
class CountedStream : public CPdfMemoryStream {
public:
    CountedStream(const std::string& bytes, int* deleted)
        : CPdfMemoryStream(reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                           static_cast<int64_t>(bytes.size()), false, CPdfObject2()),
          m_deleted(deleted) {}
    ~CountedStream() override { ++*m_deleted; }

private:
    int* m_deleted;
};

TEST(MemoryStream, WindowPositionsAreClamped) {
    const std::string bytes = "0123456789";
    CPdfMemoryStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), 2, 5, false,
                            CPdfObject2());
    EXPECT_EQ(Drain(stream), "23456");
    struct Case {
        const char* name;
        int64_t pos;
        int dir;
        std::string want;  // the bytes from there to the window's end
    };
    const Case kCases[] = {
        {"absolute position inside the window", 4, 0, "456"},
        {"before the window start", 0, 0, "23456"},
        {"past the window end", 100, 0, ""},
        {"most negative position", INT64_MIN, 0, "23456"},
        {"largest position", INT64_MAX, 0, ""},
        {"two bytes back from the end", 2, 1, "56"},
        {"further back than the window", 99, 1, "23456"},
        {"negative distance from the end", -3, 1, ""},
        {"most negative distance from the end", INT64_MIN, 1, ""},
        {"largest distance from the end", INT64_MAX, 1, "23456"},
    };
    for (const Case& c : kCases) {
        stream.SetPos(c.pos, c.dir);
        EXPECT_EQ(ReadBytes(stream, 100), c.want) << c.name;
    }
    stream.SetPos(3);
    EXPECT_EQ(stream.GetPos(), 3);
    EXPECT_EQ(stream.LookChar(), '3');
    EXPECT_EQ(stream.GetChar(), '3');
    EXPECT_EQ(stream.GetPos(), 4);
}

TEST(MemoryStream, SubStreamsStayInsideTheWindow) {
    const std::string bytes = "0123456789";
    CPdfMemoryStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), 1, 8, false,
                            CPdfObject2());
    struct Case {
        const char* name;
        int64_t start;
        bool limited;
        int64_t length;
        std::string want;
    };
    const Case kCases[] = {
        {"limited window", 3, true, 4, "3456"},
        {"unlimited runs to the end", 3, false, 0, "345678"},
        {"length past the end is cut", 5, true, 100, "5678"},
        {"largest length", 5, true, INT64_MAX, "5678"},
        {"negative length is empty", 5, true, -1, ""},
        {"start before the window", 0, true, 3, "123"},
        {"start past the end", 50, true, 3, ""},
        {"largest start", INT64_MAX, false, 0, ""},
        {"most negative start", INT64_MIN, true, 2, "12"},
    };
    for (const Case& c : kCases) {
        CPdfStream2* sub =
            stream.MakeSubStream(c.start, c.limited, c.length, CPdfObject2::MakeNull());
        EXPECT_EQ(Drain(*sub), c.want) << c.name;
        EXPECT_TRUE(sub->GetDict().IsNull()) << c.name;
        sub->DecRef();
    }
}

TEST(MemoryStream, MoveStartShiftsTheWindow) {
    const std::string bytes = "junk%PDF-1.4";
    CPdfMemoryStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                            static_cast<int64_t>(bytes.size()), false, CPdfObject2());
    stream.MoveStart(4);
    EXPECT_EQ(stream.GetStart(), 4);
    EXPECT_EQ(stream.GetLength(), 8);
    EXPECT_EQ(Drain(stream), "%PDF-1.4");
    stream.MoveStart(100);  // past the end: an empty window at the end
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(stream.GetChar(), -1);
    EXPECT_EQ(stream.LookChar(), -1);
}

TEST(MemoryStream, OwnedBytesAreFreed) {
    auto* data = static_cast<unsigned char*>(std::malloc(3));
    data[0] = 'a';
    data[1] = 'b';
    data[2] = 'c';
    CPdfStream2* stream = new CPdfMemoryStream(data, 0, 3, true, CPdfObject2());
    EXPECT_EQ(Drain(*stream), "abc");
    stream->DecRef();  // the leak checker reports the buffer if it is not freed
}

TEST(Stream2, ReferencesKeepTheStreamAlive) {
    const std::string bytes = "0123456789";
    int deleted = 0;
    CPdfStream2* stream = new CountedStream(bytes, &deleted);
    stream->IncRef();
    stream->DecRef();
    EXPECT_EQ(deleted, 0);
    {
        // A value holding the stream takes its own reference.
        CPdfObject2 value = CPdfObject2::MakeStream(stream);
        CPdfObject2 copy = value;
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    // A filter stream releases its source when it goes.
    deleted = 0;
    CPdfStream2* flate = new CPdfFlateStream(new CountedStream(bytes, &deleted), 1, 1, 1, 8);
    flate->DecRef();
    EXPECT_EQ(deleted, 1);
}

TEST(Stream2, InternalMisuseRaises) {
    const std::string bytes = "0123456789";
    CPdfStream2* memory = MakeMemory(bytes);
    try {
        memory->GetRawChar();
        ADD_FAILURE() << "GetRawChar on a memory stream";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), "CPdfStream2::GetRawChar");
        EXPECT_EQ(e.GetMessage(), "Internal: called GetRawChar() on non-predictor stream");
    }
    CPdfStream2* flate = new CPdfFlateStream(memory, 1, 1, 1, 8);
    try {
        flate->SetPos(0, 0);
        ADD_FAILURE() << "SetPos on a filter stream";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), "CPdfFilterStream::SetPos");
        EXPECT_EQ(e.GetMessage(), "Internal: called setPos() on FilterStream");
    }
    flate->DecRef();
}

TEST(FilterStream, ForwardsPositionQueriesToItsSource) {
    const std::string bytes = "xx" + ZlibCompress("hello");
    auto* memory = new CPdfMemoryStream(reinterpret_cast<const unsigned char*>(bytes.data()), 2,
                                        static_cast<int64_t>(bytes.size()) - 2, false,
                                        MakeDictValue({{"Filter", CPdfObject2::MakeName("Fl")}}));
    CPdfStream2* flate = new CPdfFlateStream(memory, 1, 1, 1, 8);
    EXPECT_EQ(flate->GetStart(), 2);
    EXPECT_EQ(flate->GetLength(), memory->GetLength());
    EXPECT_EQ(flate->GetBaseStream(), memory);
    EXPECT_EQ(flate->GetUndecodedStream(), memory);
    EXPECT_TRUE(flate->GetDict().IsDict());
    EXPECT_EQ(Drain(*flate), "hello");
    EXPECT_EQ(flate->GetPos(), memory->GetPos());
    flate->DecRef();
}

TEST(EmbedStream, ReadsOnFromTheSourcePosition) {
    const std::string bytes = "head:0123456789";
    CPdfStream2* base = MakeMemory(bytes);
    base->SetPos(5);
    base->IncRef();  // the embed stream takes this reference; the test keeps one
    CPdfStream2* limited = new CPdfEmbedStream(base, true, 4, CPdfObject2());
    EXPECT_EQ(limited->LookChar(), '0');
    EXPECT_EQ(ReadBytes(*limited, 100), "0123");
    EXPECT_EQ(limited->LookChar(), -1);
    EXPECT_EQ(limited->GetPos(), 9);
    EXPECT_EQ(limited->GetBaseStream(), base);
    limited->DecRef();

    base->IncRef();
    CPdfStream2* unlimited = new CPdfEmbedStream(base, false, 0, CPdfObject2());
    EXPECT_EQ(ReadBytes(*unlimited, 100), "456789");
    EXPECT_THROW(unlimited->SetPos(0), PdfExcpt);
    unlimited->DecRef();
    base->DecRef();
}

// --- Filter chain ----------------------------------------------------------

CPdfObject2 Name(const char* name) { return CPdfObject2::MakeName(name); }
CPdfObject2 Int(int value) { return CPdfObject2::MakeInt(value); }

CPdfObject2 Parms(int predictor, int columns, int colors, int bits) {
    return MakeDictValue({{"Predictor", Int(predictor)},
                          {"Columns", Int(columns)},
                          {"Colors", Int(colors)},
                          {"BitsPerComponent", Int(bits)}});
}

TEST(FilterChain, BuildsFlateOrNothing) {
    // Rows of 4 bytes after predictor 12 (Up): the second row repeats the first.
    const std::string rows = ZlibCompress(std::string("\x00"
                                                      "abcd"
                                                      "\x02"
                                                      "\x00\x00\x00\x00",
                                                      10));
    const std::string plain = ZlibCompress("abcdabcd");
    const std::string predicted = "abcdabcd";
    struct Case {
        const char* name;
        CPdfObject2 dict;
        const std::string* data;
        bool wantStream;
        std::string want;
    };
    std::vector<Case> cases;
    cases.push_back({"no dictionary: unfiltered", CPdfObject2::MakeNull(), &plain, true, plain});
    cases.push_back(
        {"no filter: unfiltered", MakeDictValue({{"Length", Int(3)}}), &plain, true, plain});
    cases.push_back(
        {"FlateDecode", MakeDictValue({{"Filter", Name("FlateDecode")}}), &plain, true, predicted});
    cases.push_back(
        {"abbreviations F and Fl", MakeDictValue({{"F", Name("Fl")}}), &plain, true, predicted});
    cases.push_back({"Filter wins over F",
                     MakeDictValue({{"F", Name("ASCII85Decode")}, {"Filter", Name("FlateDecode")}}),
                     &plain, true, predicted});
    cases.push_back({"one-name array", MakeDictValue({{"Filter", MakeArrayValue({Name("Fl")})}}),
                     &plain, true, predicted});
    cases.push_back(
        {"predictor from DecodeParms",
         MakeDictValue({{"Filter", Name("FlateDecode")}, {"DecodeParms", Parms(12, 4, 1, 8)}}),
         &rows, true, predicted});
    cases.push_back({"predictor from DP",
                     MakeDictValue({{"Filter", Name("FlateDecode")}, {"DP", Parms(12, 4, 1, 8)}}),
                     &rows, true, predicted});
    cases.push_back({"one-name array with its one-dictionary parameter array",
                     MakeDictValue({{"Filter", MakeArrayValue({Name("FlateDecode")})},
                                    {"DecodeParms", MakeArrayValue({Parms(12, 4, 1, 8)})}}),
                     &rows, true, predicted});
    cases.push_back({"parameters that are not integers keep their defaults",
                     MakeDictValue({{"Filter", Name("FlateDecode")},
                                    {"DecodeParms", MakeDictValue({{"Predictor", Name("x")}})}}),
                     &plain, true, predicted});
    cases.push_back(
        {"two filters: no stream",
         MakeDictValue({{"Filter", MakeArrayValue({Name("ASCII85Decode"), Name("FlateDecode")})}}),
         &plain, false, ""});
    cases.push_back({"other filter name: no stream", MakeDictValue({{"Filter", Name("LZWDecode")}}),
                     &plain, false, ""});
    cases.push_back({"filter of another type: no stream", MakeDictValue({{"Filter", Int(1)}}),
                     &plain, false, ""});
    cases.push_back({"Columns 2^30 with 4 colors: no stream",
                     MakeDictValue({{"Filter", Name("FlateDecode")},
                                    {"DecodeParms", Parms(12, 1073741824, 4, 8)}}),
                     &rows, false, ""});
    cases.push_back(
        {"Colors 0: no stream",
         MakeDictValue({{"Filter", Name("FlateDecode")}, {"DecodeParms", Parms(12, 4, 0, 8)}}),
         &rows, false, ""});
    cases.push_back(
        {"BitsPerComponent 3: no stream",
         MakeDictValue({{"Filter", Name("FlateDecode")}, {"DecodeParms", Parms(12, 4, 1, 3)}}),
         &rows, false, ""});

    for (const Case& c : cases) {
        int deleted = 0;
        CPdfStream2* source = new CountedStream(*c.data, &deleted);
        CPdfStream2* chain = MakeFilterChain(c.dict, source);
        if (!c.wantStream) {
            EXPECT_EQ(chain, nullptr) << c.name;
            EXPECT_EQ(deleted, 1) << c.name << ": the source reference is released";
            continue;
        }
        ASSERT_NE(chain, nullptr) << c.name;
        EXPECT_EQ(Drain(*chain), c.want) << c.name;
        chain->DecRef();
        EXPECT_EQ(deleted, 1) << c.name;
    }
}

}  // namespace
