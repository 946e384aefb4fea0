// Embedded font programs: the Type 1 header scan and the compact-font reader,
// on well-formed programs and on programs that lie about their structure.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pdf/content/FontFile.h"
#include "tests/pdf/content/font_test_util.h"

namespace {

using font_test::BuildCff;
using font_test::Card16;
using font_test::CffLayout;
using Entries = std::map<int, std::string>;

// Exact-size copy (AddressSanitizer catches any read past the end).
template <class Reader> Reader Scan(const std::vector<unsigned char>& bytes) {
    Reader reader(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    reader.Parse();
    return reader;
}

template <class Reader> Reader Scan(const std::string& text) {
    return Scan<Reader>(std::vector<unsigned char>(text.begin(), text.end()));
}

Entries EntriesOf(const CFoFiBase& reader) {
    Entries entries;
    for (int code = 0; code < 256; ++code) {
        if (!reader.GetEncoding()[static_cast<size_t>(code)].empty()) {
            entries[code] = reader.GetEncoding()[static_cast<size_t>(code)];
        }
    }
    return entries;
}

std::string Lines(int count, const std::string& line) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += line;
    }
    return out;
}

struct Type1Case {
    const char* name;
    std::string program;
    std::string wantName;
    bool wantEncoding;
    Entries want;  // entries checked (all of them unless `some`)
    bool some;
};

TEST(Type1Header, Scan) {
    const std::string head = "%!PS-AdobeFont-1.0: Foo 001\n/FontName /Foo def\n";
    const Type1Case cases[] = {
        {"standard encoding", head + "/Encoding StandardEncoding def\ncurrentfile eexec\n", "Foo",
         true, {{0x27, "quoteright"}, {0x41, "A"}, {0xE1, "AE"}}, true},
        {"own encoding",
         head + "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                "dup 65 /B put\ndup 66 /A put\n  dup 0 /zero put\nreadonly def\n",
         "Foo", true, {{0, "zero"}, {65, "B"}, {66, "A"}}, false},
        {"negative and large codes store nothing",
         head + "/Encoding 256 array\ndup -1 /A put\ndup 256 /X put\ndup 999999999999 /Y put\n"
                "dup 65 /C put\ndup 1x /Z put\nreadonly def\n",
         "Foo", true, {{65, "C"}}, false},
        {"several entries on a line",
         head + "/Encoding 256 array\ndup 1 /one put dup 2 /two put dup 3/three put\nreadonly def\n",
         "Foo", true, {{1, "one"}, {2, "two"}, {3, "three"}}, false},
        {"entries after the closing def are not read",
         head + "/Encoding 256 array\ndup 1 /one put\nreadonly def\ndup 2 /two put\n", "Foo", true,
         {{1, "one"}}, false},
        {"carriage returns end lines",
         "/FontName /Bar def\r/Encoding 256 array\r\ndup 7 /seven put\rreadonly def\r", "Bar", true,
         {{7, "seven"}}, false},
        {"subset prefix and name without blank", "/FontName/ABCDEF+Bar def\n", "ABCDEF+Bar", false, {},
         false},
        {"no line ends: only the first line's name",
         "/FontName /Foo def /Encoding 256 array dup 65 /B put readonly def", "Foo", false, {}, false},
        {"program cut inside the encoding",
         head + "/Encoding 256 array\ndup 65 /B put\ndup 66 /", "Foo", true, {{65, "B"}}, false},
        {"name too long is ignored", "/FontName /" + std::string(256, 'N') + " def\n", "", false, {},
         false},
        {"name of the longest length", "/FontName /" + std::string(255, 'N') + "\n",
         std::string(255, 'N'), false, {}, false},
        {"/FontName without a name", "/FontName\n/Encoding StandardEncoding def\n", "", true,
         {{0x41, "A"}}, true},
        {"empty program", "", "", false, {}, false},
        {"binary junk", std::string("\x80\x01\xff\x00\x00/FontName /X\n", 18), "", false, {}, false},
    };
    for (const Type1Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CFoFiType1 reader = Scan<CFoFiType1>(c.program);
        EXPECT_EQ(reader.GetName(), c.wantName);
        EXPECT_EQ(reader.HasEncoding(), c.wantEncoding);
        if (c.some) {
            for (const auto& entry : c.want) {
                EXPECT_EQ(reader.GetEncoding()[static_cast<size_t>(entry.first)], entry.second);
            }
        } else {
            EXPECT_EQ(EntriesOf(reader), c.want);
        }
    }
}

TEST(Type1Header, LineLimits) {
    // /FontName on line 50 is found, on line 51 it is not.
    EXPECT_EQ(Scan<CFoFiType1>(Lines(49, "%\n") + "/FontName /Foo def\n").GetName(), "Foo");
    EXPECT_EQ(Scan<CFoFiType1>(Lines(50, "%\n") + "/FontName /Foo def\n").GetName(), "");
    // The encoding body is read for at most 300 lines.
    const std::string body = "/Encoding 256 array\n" + Lines(299, "%\n");
    EXPECT_EQ(EntriesOf(Scan<CFoFiType1>(body + "dup 1 /one put\n")), (Entries{{1, "one"}}));
    EXPECT_EQ(EntriesOf(Scan<CFoFiType1>(body + "%\ndup 1 /one put\n")), Entries{});
}

TEST(Type1Header, EveryPrefixIsSafe) {
    const std::string program =
        "/FontName /Foo def\n/Encoding 256 array\ndup 65 /Aring put dup 66 /B put\nreadonly def\n";
    for (size_t n = 0; n <= program.size(); ++n) {
        Scan<CFoFiType1>(program.substr(0, n));
    }
}

// ---- Compact fonts ------------------------------------------------------------

// Custom encoding format 0: codes for GIDs 1..n.
std::string Encoding0(const std::vector<int>& codes) {
    std::string out{0, static_cast<char>(codes.size())};
    for (int code : codes) {
        out.push_back(static_cast<char>(code));
    }
    return out;
}

// Charset format 0: SIDs of GIDs 1..n.
std::string Charset0(const std::vector<int>& sids) {
    std::string out(1, '\0');
    for (int sid : sids) {
        out += Card16(static_cast<uint32_t>(sid));
    }
    return out;
}

struct CffCase {
    const char* name;
    CffLayout layout;
    const char* wantName;
    bool wantEncoding;
    Entries want;
    bool some;
};

TEST(CompactFont, Read) {
    CffLayout standard;
    CffLayout expert;
    expert.encoding = 1;
    CffLayout format0;  // ISOAdobe charset: GID n is SID n ("space" is 1, "A" is 34)
    format0.glyphs = 40;
    format0.encodingBytes = Encoding0({0x20, 0x41, 0x42});
    CffLayout ownNames;
    ownNames.strings = {"Alpha.alt", "beta.sc"};
    ownNames.glyphs = 3;
    ownNames.charsetBytes = Charset0({391, 392});
    ownNames.encodingBytes = Encoding0({0x61, 0x62});
    CffLayout ranges;  // encoding format 1, charset format 1
    ranges.glyphs = 5;
    ranges.charsetBytes = std::string("\x01") + Card16(34) + std::string("\x03", 1);  // A B C D
    ranges.encodingBytes = std::string("\x01\x02\x41\x01\x61\x01", 6);  // 41-42, 61-62
    CffLayout charset2;
    charset2.glyphs = 3;
    charset2.charsetBytes = std::string("\x02") + Card16(66) + Card16(1);  // a b
    charset2.encodingBytes = Encoding0({0x10, 0x11});
    CffLayout supplement;
    supplement.glyphs = 2;
    supplement.charsetBytes = Charset0({34});
    supplement.encodingBytes = std::string("\x80\x01\x41\x02\x42", 5) + Card16(35) +
                               std::string("\xC0", 1) + Card16(391);
    supplement.strings = {"extra"};
    CffLayout expertCharset;
    expertCharset.glyphs = 4;
    expertCharset.charset = 1;
    expertCharset.encodingBytes = Encoding0({0x21, 0x22, 0x23});
    CffLayout cid;
    cid.cidKeyed = true;

    const CffCase cases[] = {
        {"standard encoding", standard, "TestFont", true,
         {{0x27, "quoteright"}, {0x41, "A"}, {0x80, ""}}, true},
        {"expert encoding", expert, "TestFont", true,
         {{0x21, "exclamsmall"}, {0x40, ""}, {0x41, "asuperior"}, {0xAF, "Macronsmall"}}, true},
        {"format 0 with the ISOAdobe charset", format0, "TestFont", true,
         {{0x20, "space"}, {0x41, "exclam"}, {0x42, "quotedbl"}}, false},
        {"names from the String INDEX", ownNames, "TestFont", true,
         {{0x61, "Alpha.alt"}, {0x62, "beta.sc"}}, false},
        {"format 1 with a ranged charset", ranges, "TestFont", true,
         {{0x41, "A"}, {0x42, "B"}, {0x61, "C"}, {0x62, "D"}}, false},
        {"charset format 2", charset2, "TestFont", true, {{0x10, "a"}, {0x11, "b"}}, false},
        {"supplement", supplement, "TestFont", true, {{0x41, "A"}, {0x42, "B"}, {0xC0, "extra"}},
         false},
        {"predefined expert charset", expertCharset, "TestFont", true,
         {{0x21, "space"}, {0x22, "exclamsmall"}, {0x23, "Hungarumlautsmall"}}, false},
        {"CID-keyed font has no encoding", cid, "TestFont", false, {}, false},
    };
    for (const CffCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFoFiType1C reader = Scan<CFoFiType1C>(BuildCff(c.layout));
        EXPECT_EQ(reader.GetName(), c.wantName);
        EXPECT_EQ(reader.HasEncoding(), c.wantEncoding);
        if (c.some) {
            for (const auto& entry : c.want) {
                EXPECT_EQ(reader.GetEncoding()[static_cast<size_t>(entry.first)], entry.second);
            }
        } else {
            EXPECT_EQ(EntriesOf(reader), c.want);
        }
    }
    EXPECT_TRUE(Scan<CFoFiType1C>(BuildCff(cid)).IsCIDKeyed());
}

// Damaged programs: the reader never reads outside the bytes, and a font it
// cannot follow has no encoding (its name survives when the Name INDEX is
// intact).
TEST(CompactFont, InconsistentProgramsHaveNoEncoding) {
    CffLayout custom;
    custom.glyphs = 3;
    custom.encodingBytes = Encoding0({0x41, 0x42});
    const std::string good = BuildCff(custom);
    ASSERT_TRUE(Scan<CFoFiType1C>(good).HasEncoding());
    const size_t nameIndex = 4;  // header size 4

    struct Case {
        const char* name;
        std::string program;
        const char* wantName;
    };
    std::vector<Case> cases;
    cases.push_back({"header only", good.substr(0, 4), ""});
    cases.push_back({"header size below 4", std::string("\x01\x00\x03\x04", 4) + good.substr(4), ""});
    cases.push_back({"header size past the end", std::string("\x01\x00\xff\x04", 4), ""});
    std::string offSize5 = good;
    offSize5[nameIndex + 2] = 5;
    cases.push_back({"INDEX offSize 5", offSize5, ""});
    std::string offSize0 = good;
    offSize0[nameIndex + 2] = 0;
    cases.push_back({"INDEX offSize 0", offSize0, ""});
    std::string hugeCount = good;
    hugeCount[nameIndex] = '\xff';
    hugeCount[nameIndex + 1] = '\xff';
    cases.push_back({"INDEX count beyond the bytes", hugeCount, ""});
    std::string lastOffset = good;
    lastOffset[nameIndex + 3 + 4] = '\x7f';  // second offset: data ends far beyond
    cases.push_back({"offsets past the end", lastOffset, ""});
    std::string zeroOffset = good;
    zeroOffset[nameIndex + 3 + 3] = 0;  // first offset 0
    cases.push_back({"offset 0", zeroOffset, ""});

    // Damage behind the Name INDEX: the name stays, the encoding goes.
    CffLayout pastEnd = custom;
    pastEnd.encodingBytes = Encoding0({0x41, 0x42, 0x43, 0x44});  // GIDs 1-4 of 3 glyphs
    cases.push_back({"encoding names more glyphs than there are", BuildCff(pastEnd), "TestFont"});
    CffLayout badFormat = custom;
    badFormat.encodingBytes = std::string("\x02\x00", 2);
    cases.push_back({"unknown encoding format", BuildCff(badFormat), "TestFont"});
    CffLayout badCharset = custom;
    badCharset.charsetBytes = std::string("\x03", 1);
    cases.push_back({"unknown charset format", BuildCff(badCharset), "TestFont"});
    CffLayout badSid = custom;
    badSid.charsetBytes = Charset0({500, 501});
    cases.push_back({"SID beyond the String INDEX", BuildCff(badSid), "TestFont"});
    CffLayout rangeOverflow = custom;
    rangeOverflow.encodingBytes = std::string("\x01\x01\xfe\x05", 4);
    cases.push_back({"encoding range beyond code 255", BuildCff(rangeOverflow), "TestFont"});
    std::string cutEncoding = BuildCff(custom);
    cases.push_back({"cut inside the CharStrings", cutEncoding.substr(0, cutEncoding.size() - 3),
                     "TestFont"});

    // Top DICTs that cannot be read.
    auto withDict = [&](const std::string& dict) {
        return std::string("\x01\x00\x04\x04", 4) + font_test::CffIndex({"TestFont"}) +
               font_test::CffIndex({dict}) + Card16(0) + Card16(0);
    };
    std::string operands;
    for (int i = 0; i < 49; ++i) {
        operands += "\x8b";  // 0
    }
    cases.push_back({"49 operands", withDict(operands + "\x10"), "TestFont"});
    cases.push_back({"truncated real", withDict("\x1e\x12\x34"), "TestFont"});
    cases.push_back({"truncated integer", withDict("\x1c\x01"), "TestFont"});
    cases.push_back({"reserved byte", withDict("\x8c\x1f\x10"), "TestFont"});
    cases.push_back({"encoding offset past the end",
                     withDict(std::string("\x1d\x00\x10\x00\x00\x10\x8c\x11", 8)), "TestFont"});
    cases.push_back({"negative offset", withDict(std::string("\xfb\x00\x10\x8c\x11", 5)), "TestFont"});
    cases.push_back({"escape at the end", withDict("\x0c"), "TestFont"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CFoFiType1C reader = Scan<CFoFiType1C>(c.program);
        EXPECT_EQ(reader.GetName(), c.wantName);
        EXPECT_FALSE(reader.HasEncoding());
        EXPECT_EQ(EntriesOf(reader), Entries{});
    }
}

TEST(CompactFont, EveryPrefixIsSafe) {
    CffLayout layout;
    layout.strings = {"x.alt"};
    layout.glyphs = 4;
    layout.charsetBytes = std::string("\x01") + Card16(34) + std::string("\x01", 1) + Card16(391) +
                        std::string("\x00", 1);
    layout.encodingBytes = std::string("\x81\x01\x41\x02\x01\x30", 6) + Card16(36);
    const std::string program = BuildCff(layout);
    const CFoFiType1C whole = Scan<CFoFiType1C>(program);
    EXPECT_EQ(EntriesOf(whole), (Entries{{0x30, "C"}, {0x41, "A"}, {0x42, "B"}, {0x43, "x.alt"}}));
    for (size_t n = 0; n < program.size(); ++n) {
        Scan<CFoFiType1C>(program.substr(0, n));
    }
}

}  // namespace
