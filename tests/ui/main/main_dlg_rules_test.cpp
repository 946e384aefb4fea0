#include "ui/main/MainDlgRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MainDlgRules, ColumnsFollowTheHeaderLinks) {
    struct Case {
        const char* name;
        int listWidth, kindLeft, pageRight, kindWidth;
        int value, kind, page;
    };
    const Case kCases[] = {
        {"page column ends at the page header", 600, 450, 560, 33, 450, 33, 77},
        {"page column ends at the list's edge when that comes first", 520, 450, 560, 33, 450, 33,
         37},
        {"no room left for the page column", 470, 450, 560, 33, 450, 33, 0},
        {"kind header left of the list (window far too narrow)", 100, -20, 40, 33, 0, 33, 7},
        {"page header left of the kind column's end", 600, 450, 470, 33, 450, 33, 0},
        {"empty list", 0, 0, 0, 33, 0, 33, 0},
    };
    for (const Case& c : kCases) {
        const ListColumnWidths w = ComputeColumnWidths(c.listWidth, c.kindLeft, c.pageRight, c.kindWidth);
        EXPECT_EQ(w.value, c.value) << c.name;
        EXPECT_EQ(w.kind, c.kind) << c.name;
        EXPECT_EQ(w.page, c.page) << c.name;
    }
}

TEST(MainDlgRules, FileNamesFitTheSaveDialogBuffer) {
    const std::wstring longStem(300, L'a');
    struct Case {
        const char* name;
        std::wstring input;
        size_t capacity;
        std::wstring want;
    };
    const Case kCases[] = {
        {"short names stay", L"report.pdf", 260, L"report.pdf"},
        {"exactly full (259 characters and the NUL)", std::wstring(255, L'b') + L".pdf", 260,
         std::wstring(255, L'b') + L".pdf"},
        {"one character too long keeps the extension", std::wstring(256, L'b') + L".pdf", 260,
         std::wstring(255, L'b') + L".pdf"},
        {"300 characters keep the rebrand suffix", longStem + L"_Rebranded.pdf", 260,
         longStem.substr(0, 255) + L".pdf"},
        {"no extension: a plain cut", longStem, 260, longStem.substr(0, 259)},
        {"a dot in a folder is no extension", L"dir.v2\\" + longStem, 20,
         (L"dir.v2\\" + longStem).substr(0, 19)},
        {"an extension too long to keep", L"a." + longStem, 20, (L"a." + longStem).substr(0, 19)},
        {"no room at all", L"x.pdf", 0, L""},
        {"room for the NUL only", L"x.pdf", 1, L""},
    };
    for (const Case& c : kCases) {
        const std::wstring got = FitFileNameToBuffer(c.input, c.capacity);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_LT(got.size(), c.capacity == 0 ? 1 : c.capacity) << c.name;
    }
}

TEST(MainDlgRules, CutsNeverSplitASurrogatePair) {
    if (sizeof(wchar_t) != 2) {
        GTEST_SKIP() << "wide strings are not UTF-16 here";
    }
    // U+1F600 as a UTF-16 pair, placed so that a plain cut would keep only its first half.
    std::wstring name(8, L'a');
    name += static_cast<wchar_t>(0xD83D);
    name += static_cast<wchar_t>(0xDE00);
    name += L"bbbb.pdf";
    const std::wstring got = FitFileNameToBuffer(name, 14);  // 13 characters: 9 + ".pdf"
    EXPECT_EQ(got, std::wstring(8, L'a') + L".pdf");
    const std::wstring plain = FitFileNameToBuffer(name.substr(0, 12), 10);
    EXPECT_EQ(plain, std::wstring(8, L'a'));
}

TEST(MainDlgRules, SaveFilterIsPairsOfNulTerminatedStrings) {
    const std::wstring filter = BuildSaveFilter(L"PDF files", L"All Files");
    const std::wstring want(L"PDF files\0*.pdf\0All Files\0*.*\0\0", 31);
    EXPECT_EQ(filter, want);
}

TEST(MainDlgRules, StatusCountsResults) {
    EXPECT_EQ(StatusStringId(1, 5), 190u);
    EXPECT_EQ(StatusStringId(2, 0), 190u);
    EXPECT_EQ(StatusStringId(3, 1), 164u);
    EXPECT_EQ(StatusStringId(3, 0), 163u);
    EXPECT_EQ(StatusStringId(4, 7), 163u);
    EXPECT_EQ(StatusStringId(5, 1), 164u);
}

TEST(MainDlgRules, FirstButtonHelpFollowsTheState) {
    EXPECT_EQ(HelpStringId(kIdPreviewButton, 3), 154u);
    for (int state : {1, 2, 4, 5}) {
        EXPECT_EQ(HelpStringId(kIdPreviewButton, state), 155u) << state;
    }
    EXPECT_EQ(HelpStringId(kIdHideDuplicatesBox, 3), HelpStringId(kIdHideDuplicatesLink, 3));
    EXPECT_EQ(HelpStringId(kIdList, 3), 0u);
    EXPECT_EQ(HelpStringId(kIdValueHeader, 3), 0u);
}

}  // namespace
