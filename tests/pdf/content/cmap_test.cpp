// ToUnicode CMaps: bfchar and bfrange sections, code sizes, multi-value
// destinations, the reverse look-up, and maps that are cut off or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf/content/CharCodeToUnicode.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

std::vector<PdfUnicode> Lookup(const CCharCodeToUnicode& map, uint32_t code) {
    PdfUnicode values[kMaxUnicodePerCode] = {};
    const int count = map.MapToUnicode(code, values, kMaxUnicodePerCode);
    return std::vector<PdfUnicode>(values, values + count);
}

// An exact-size heap copy, so AddressSanitizer sees any read past the end.
CCharCodeToUnicode Parse(const std::string& text, int bits) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    CCharCodeToUnicode map;
    map.ParseCMap1(bytes.empty() ? nullptr : bytes.data(), bytes.size(), bits);
    return map;
}

using Values = std::vector<PdfUnicode>;

struct Case {
    const char* name;
    std::string cmap;
    int bits;
    uint32_t code;
    Values want;
};

TEST(ParseCMap1, Mappings) {
    const Case cases[] = {
        {"bfchar 8-bit", "1 beginbfchar <41> <0061> endbfchar", 8, 0x41, {0x61}},
        {"bfchar 16-bit", "1 beginbfchar <0102> <4E2D> endbfchar", 16, 0x0102, {0x4E2D}},
        {"upper and lower case digits", "beginbfchar <00aB> <00fF> endbfchar", 16, 0xAB, {0xFF}},
        {"source of 3 digits in a 2-byte map is ignored", "beginbfchar <041> <0041> endbfchar", 16,
         0x41, {}},
        {"source of 4 digits in a 1-byte map is ignored", "beginbfchar <0041> <0042> endbfchar", 8,
         0x41, {}},
        {"source with a non-hex digit is ignored", "beginbfchar <00G1> <0042> endbfchar", 16, 0x01, {}},
        {"literal string source is ignored", "beginbfchar (A) <0042> endbfchar", 8, 0x41, {}},
        {"destination of two digits", "beginbfchar <01> <41> endbfchar", 8, 1, {0x41}},
        {"destination with white space", "beginbfchar <01> <00 41> endbfchar", 8, 1, {0x41}},
        {"ligature destination", "beginbfchar <01> <006600660069> endbfchar", 8, 1, {0x66, 0x66, 0x69}},
        {"surrogate pair stays two values", "beginbfchar <01> <D83DDE00> endbfchar", 8, 1,
         {0xD83D, 0xDE00}},
        {"at most eight values kept",
         "beginbfchar <01> <000100020003000400050006000700080009> endbfchar", 8, 1,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"destination with a non-hex character maps nothing", "beginbfchar <01> <00X1> endbfchar", 8,
         1, {}},
        {"empty destination maps nothing", "beginbfchar <01> <> endbfchar", 8, 1, {}},
        {"bfrange offsets", "beginbfrange <0020> <0022> <0041> endbfrange", 16, 0x22, {0x43}},
        {"bfrange first code", "beginbfrange <0020> <0022> <0041> endbfrange", 16, 0x20, {0x41}},
        {"bfrange beyond high", "beginbfrange <0020> <0022> <0041> endbfrange", 16, 0x23, {}},
        {"bfrange with reversed ends maps nothing", "beginbfrange <22> <20> <0041> endbfrange", 8,
         0x21, {}},
        {"bfrange offset added to the last value",
         "beginbfrange <01> <02> <00660066> endbfrange", 8, 2, {0x66, 0x67}},
        {"bfrange array", "beginbfrange <01> <03> [<0041> <0042> <0043>] endbfrange", 8, 3, {0x43}},
        {"bfrange array element that is not a string takes its code",
         "beginbfrange <01> <03> [<0041> /x <0043>] endbfrange", 8, 3, {0x43}},
        {"bfrange array longer than the range stops at high",
         "beginbfrange <01> <02> [<0041> <0042> <0043>] endbfrange", 8, 3, {}},
        {"bfrange array with a bad end is consumed",
         "beginbfrange <01> <0002> [<0041> <0042>] <05> <05> <0045> endbfrange", 8, 5, {0x45}},
        {"a later mapping overrides",
         "beginbfchar <01> <0041> endbfchar beginbfchar <01> <0042> endbfchar", 8, 1, {0x42}},
        {"a single value replaces a ligature",
         "beginbfchar <01> <00660069> <01> <0041> endbfchar", 8, 1, {0x41}},
        {"usecmap is read and ignored",
         "/Adobe-Identity-UCS usecmap beginbfchar <01> <0041> endbfchar", 8, 1, {0x41}},
        {"junk outside sections is skipped",
         ") } { >> ] beginbfchar <01> <0041> endbfchar", 8, 1, {0x41}},
        {"odd bfchar count ends at endbfchar",
         "beginbfchar <01> <0041> <02> endbfchar beginbfchar <03> <0043> endbfchar", 8, 3, {0x43}},
        {"token longer than 255 bytes is skipped",
         "beginbfchar <01> <" + std::string(300, '0') + "41> endbfchar", 8, 1, {}},
        // Cut off anywhere: what was complete stays, the parse ends.
        {"cut after a bfchar pair", "beginbfchar <01> <0041>", 8, 1, {0x41}},
        {"cut inside a bfchar pair", "beginbfchar <01> <0041> <02>", 8, 2, {}},
        {"cut inside a hex string", "beginbfchar <01> <0041> <02> <00", 8, 1, {0x41}},
        {"cut inside a bfrange array", "beginbfrange <00> <02> [<0041>", 8, 0, {0x41}},
        {"cut after range ends", "beginbfrange <00> <02>", 8, 0, {}},
        {"cut after beginbfrange", "beginbfrange", 8, 0, {}},
        {"empty input", "", 8, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CCharCodeToUnicode map = Parse(c.cmap, c.bits);
        EXPECT_EQ(Lookup(map, c.code), c.want);
    }
}

TEST(ParseCMap1, FullRangeIsBoundedAndEnds) {
    const CCharCodeToUnicode map = Parse("1 beginbfrange <0000> <FFFF> <0000> endbfrange", 16);
    EXPECT_EQ(map.GetSize(), 0x10000u);
    EXPECT_EQ(Lookup(map, 0xFFFF), Values{0xFFFF});
    EXPECT_EQ(Lookup(map, 0x4E2D), Values{0x4E2D});
    EXPECT_EQ(Lookup(map, 0x10000), Values{});
}

TEST(ParseCMap1, AssignmentLimit) {
    std::string ranges;
    for (int i = 0; i < 64; ++i) {
        ranges += "<0000> <FFFF> <0000>\n";
    }
    // 64 full ranges are exactly the limit.
    EXPECT_EQ(int64_t{64} * 0x10000, kMaxCMapAssignments);
    EXPECT_NO_THROW(Parse("beginbfrange " + ranges + "endbfrange", 16));
    try {
        Parse("beginbfrange " + ranges + "<0000> <0000> <0041> endbfrange", 16);
        FAIL() << "no exception";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), "CCharCodeToUnicode::ParseCMap1");
        EXPECT_EQ(e.GetMessage(), "ToUnicode map too large");
    }
}

TEST(ParseCMap1, RejectsOtherCodeSizes) {
    EXPECT_THROW(Parse("beginbfchar <01> <0041> endbfchar", 12), PdfExcpt);
}

TEST(ParseCMap1, MappingsAddToWhatTheMapHeld) {
    CCharCodeToUnicode map;
    map.SetSingle(0x41, 0x41);
    map.SetSingle(0x42, 0x42);
    const std::string cmap = "beginbfchar <41> <0061> endbfchar";
    map.ParseCMap1(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size(), 8);
    EXPECT_EQ(Lookup(map, 0x41), Values{0x61});
    EXPECT_EQ(Lookup(map, 0x42), Values{0x42});
}

TEST(CharCodeToUnicode, GrowsInSteps) {
    CCharCodeToUnicode map;
    EXPECT_EQ(map.GetSize(), 0u);
    EXPECT_TRUE(map.IsEmpty());
    map.SetSingle(0x101, 0x41);
    EXPECT_EQ(map.GetSize(), 0x200u);
    map.SetSingle(0x10000, 0x41);  // beyond 16 bits: ignored
    EXPECT_EQ(map.GetSize(), 0x200u);
    EXPECT_FALSE(map.IsEmpty());
    map.SetSingle(0x101, 0);
    EXPECT_TRUE(map.IsEmpty());
}

TEST(CharCodeToUnicode, MapToUnicodeWritesAtMostTheBuffer) {
    CCharCodeToUnicode map;
    const PdfUnicode ffi[] = {0x66, 0x66, 0x69};
    map.SetMulti(7, ffi, 3);
    PdfUnicode out[2] = {0, 0};
    EXPECT_EQ(map.MapToUnicode(7, out, 2), 3);
    EXPECT_EQ(out[0], 0x66u);
    EXPECT_EQ(out[1], 0x66u);
    EXPECT_EQ(map.MapToUnicode(7, nullptr, 0), 3);
}

TEST(CharCodeToUnicode, ReverseLookup) {
    CCharCodeToUnicode map;
    map.SetSingle(0x30, 0x41);  // "A" at 0x30 and 0x10: the lower code wins
    map.SetSingle(0x10, 0x41);
    const PdfUnicode fi[] = {0x66, 0x69};
    const PdfUnicode fl[] = {0x66, 0x6C};
    map.SetMulti(0x50, fi, 2);
    map.SetMulti(0x40, fl, 2);
    map.SetSingle(0x20, 0x66);

    struct Probe {
        const char* name;
        Values text;
        bool found;
        uint32_t code;
    };
    const Probe probes[] = {
        {"lowest code of a single value", {0x41}, true, 0x10},
        {"multi-value entries first, in the order added", {0x66}, true, 0x50},
        {"only the first value is compared", {0x66, 0x6C}, true, 0x50},
        {"nothing maps to it", {0x5A}, false, 0},
        {"character 0 is never found", {0}, false, 0},
        {"empty text", {}, false, 0},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        uint32_t code = 99;
        EXPECT_EQ(map.MapUnicodeToCode(p.text.data(), static_cast<int>(p.text.size()), &code), p.found);
        EXPECT_EQ(code, p.code);
    }

    // Codes the caller cannot use are passed over, in both parts of the map.
    const auto odd = [](const void*, uint32_t candidate) { return candidate % 2 == 1; };
    const auto above = [](const void* context, uint32_t candidate) {
        return candidate > *static_cast<const uint32_t*>(context);
    };
    const auto below = [](const void* context, uint32_t candidate) {
        return candidate < *static_cast<const uint32_t*>(context);
    };
    struct Filtered {
        const char* name;
        Values text;
        bool (*usable)(const void*, uint32_t);
        uint32_t limit;
        bool found;
        uint32_t code;
    };
    const Filtered filtered[] = {
        {"no usable code", {0x41}, odd, 0, false, 0},
        {"a later code is usable", {0x41}, above, 0x10, true, 0x30},
        {"a later multi-value entry is usable", {0x66}, below, 0x50, true, 0x40},
        {"single value after the multi-value entries", {0x66}, below, 0x40, true, 0x20},
        {"every entry passed over", {0x66}, odd, 0, false, 0},
    };
    for (const Filtered& f : filtered) {
        SCOPED_TRACE(f.name);
        uint32_t code = 99;
        EXPECT_EQ(map.MapUnicodeToCode(f.text.data(), 1, &code, f.usable, &f.limit), f.found);
        EXPECT_EQ(code, f.code);
    }

    // A ligature replaced by a single value no longer answers.
    map.SetSingle(0x50, 0x42);
    uint32_t code = 0;
    EXPECT_TRUE(map.MapUnicodeToCode(fi, 1, &code));
    EXPECT_EQ(code, 0x40u);
}

}  // namespace
