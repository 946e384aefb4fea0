#include "pdf/objects/Cp1252.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// Build strings from explicit values so the cases do not depend on the source
// file's encoding or on the size of wchar_t.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string s;
    for (unsigned v : values) {
        s.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    }
    return s;
}

std::wstring Wide(std::initializer_list<unsigned> values) {
    std::wstring s;
    for (unsigned v : values) {
        s.push_back(static_cast<wchar_t>(v));
    }
    return s;
}

struct Case {
    const char* name;
    std::string bytes;
    std::wstring wide;
};

// Every case converts both ways: bytes -> wide gives `wide`, and wide -> bytes gives `bytes`.
const Case kCases[] = {
    {"empty string", "", L""},
    {"ASCII passes through", "http://x.test/?a=1", L"http://x.test/?a=1"},
    {"NUL is an ordinary character", Bytes({'a', 0x00, 'b'}), Wide({'a', 0x00, 'b'})},
    {"DEL stays DEL", Bytes({0x7F}), Wide({0x7F})},
    {"Latin-1 letters equal their code points", Bytes({0xE9, 0xFC, 0xDF, 0xC0}),
     Wide({0xE9, 0xFC, 0xDF, 0xC0})},
    {"no-break space and y with diaeresis bound the Latin-1 half", Bytes({0xA0, 0xFF}),
     Wide({0xA0, 0xFF})},
    {"0x80 is the euro sign", Bytes({0x80}), Wide({0x20AC})},
    {"typographic quotes and dashes", Bytes({0x91, 0x92, 0x93, 0x94, 0x96, 0x97}),
     Wide({0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014})},
    {"letters of the 0x80 block", Bytes({0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F}),
     Wide({0x0192, 0x0160, 0x0152, 0x017D, 0x0161, 0x0153, 0x017E, 0x0178})},
    {"symbols of the 0x80 block",
     Bytes({0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x95, 0x98, 0x99, 0x9B}),
     Wide({0x201A, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x2039, 0x2022, 0x02DC, 0x2122,
           0x203A})},
    {"the five undefined bytes pass through as C1 controls", Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}),
     Wide({0x81, 0x8D, 0x8F, 0x90, 0x9D})},
};

TEST(Cp1252, ConvertsTableCasesBothWays) {
    for (const Case& c : kCases) {
        EXPECT_EQ(BytesToWide(c.bytes), c.wide) << c.name;
        std::string out = "stale";
        EXPECT_TRUE(WideToBytes(c.wide, out)) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

TEST(Cp1252, EveryByteRoundTripsToItself) {
    std::string all;
    for (unsigned b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(static_cast<unsigned char>(b)));
    }
    const std::wstring wide = BytesToWide(all);
    ASSERT_EQ(wide.size(), all.size());
    std::string back;
    ASSERT_TRUE(WideToBytes(wide, back));
    EXPECT_EQ(back, all);
}

TEST(Cp1252, RejectsCharactersWithoutAByte) {
    struct Reject {
        const char* name;
        std::wstring wide;
    };
    const Reject kRejects[] = {
        {"A with macron, just past Latin-1", Wide({'a', 0x0100})},
        {"a CJK ideograph", Wide({0x4E2D, 'x'})},
        // U+0080 is a C1 control whose byte 0x80 belongs to the euro sign.
        {"a C1 control that the euro sign displaced", Wide({0x80})},
        {"the replacement character", Wide({0xFFFD})},
        {"a lone surrogate", Wide({0xD800})},
    };
    for (const Reject& r : kRejects) {
        std::string out = "stale";
        EXPECT_FALSE(WideToBytes(r.wide, out)) << r.name;
        EXPECT_TRUE(out.empty()) << r.name;
    }
}

// The shipped program sets the C library locale "English", in which the Windows C
// library converts through code page 1252; the helper must agree with it byte for
// byte. Only a Windows build (run under Wine in CI) has that C library.
TEST(Cp1252, AgreesWithTheWindowsCLibraryInTheEnglishLocale) {
#ifndef _WIN32
    GTEST_SKIP() << "needs the Windows C library";
#else
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "English"), nullptr);
    for (unsigned b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(static_cast<unsigned char>(b)));
        wchar_t wide[2] = {0, 0};
        EXPECT_EQ(std::mbstowcs(wide, byte.c_str(), 2), 1U) << "byte " << b;
        EXPECT_EQ(BytesToWide(byte), std::wstring(1, wide[0])) << "byte " << b;
    }
    for (unsigned w : {0x80U, 0x100U, 0x4E2DU}) {
        const wchar_t wide[2] = {static_cast<wchar_t>(w), 0};
        char narrow[8] = {};
        std::string out;
        EXPECT_EQ(std::wcstombs(narrow, wide, sizeof narrow), static_cast<size_t>(-1)) << w;
        EXPECT_FALSE(WideToBytes(wide, out)) << w;
    }
    std::setlocale(LC_ALL, previous.c_str());
#endif
}

}  // namespace
