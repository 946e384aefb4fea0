#include "app/ErrorLog.h"
#include "tests/temp_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::tm SampleTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 5;
    t.tm_wday = 2;  // Tuesday
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    return t;
}

TEST(ErrorLog, EntryHasTimeNameMessageAndAnEmptyLine) {
    struct Case {
        const char* name;
        const char* document;
        const char* message;
        std::string want;
    };
    const Case kCases[] = {
        {"both given", "Guide.pdf", "CPdfDocument::Load() : Corrupted PDF file",
         "Tue Mar  5 07:08:09 2024\r\nGuide.pdf\r\nCPdfDocument::Load() : Corrupted PDF "
         "file\r\n\r\n"},
        {"neither given", nullptr, nullptr,
         "Tue Mar  5 07:08:09 2024\r\n<unknown>\r\nUnknown error.\r\n\r\n"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FormatErrorLogEntry(SampleTime(), c.document, c.message), c.want) << c.name;
    }
}

TEST(ErrorLog, PathAppendsLogToTheWholeNameAndSkipsTruncatedPaths) {
    // 259 characters: the longest path a 260-byte buffer holds with its NUL.
    const std::string longest = "C:\\" + std::string(252, 'd') + ".exe";
    ASSERT_EQ(longest.size(), 259u);
    std::string path;
    ASSERT_TRUE(MakeErrorLogPath(longest, false, &path));
    EXPECT_EQ(path, longest + ".log");
    EXPECT_TRUE(MakeErrorLogPath("C:\\Tools\\Rebrand.exe", false, &path));
    EXPECT_EQ(path, "C:\\Tools\\Rebrand.exe.log");

    path = "unchanged";
    EXPECT_FALSE(MakeErrorLogPath(longest, true, &path));
    EXPECT_EQ(path, "unchanged");
}

TEST(ErrorLog, TwoFailuresLeaveTwoEntries) {
    const std::string path =
        ::testing::TempDir() + test_temp::UniqueName("error_log_test") + ".log";
    std::remove(path.c_str());
    const std::string first = FormatErrorLogEntry(SampleTime(), "a.pdf", "first");
    const std::string second = FormatErrorLogEntry(SampleTime(), "a.pdf", "second");
    ASSERT_TRUE(AppendToErrorLogFile(path, first));
    ASSERT_TRUE(AppendToErrorLogFile(path, second));

    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), first + second);
    in.close();
    std::remove(path.c_str());

    EXPECT_FALSE(AppendToErrorLogFile(::testing::TempDir() + "no-such-dir/x/y.log", first));
}

}  // namespace
