#include "app/UiFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatUiText, FillsTheFirstConversionOnly) {
    struct Case {
        const char* name;
        std::wstring format;
        std::wstring argument;
        std::wstring want;
    };
    const Case kCases[] = {
        {"string conversion", L"Ondrel Edition 2.0 (Build %s)", L"530",
         L"Ondrel Edition 2.0 (Build 530)"},
        {"number conversion at the start", L"%d Rebrandable Elements", L"7",
         L"7 Rebrandable Elements"},
        {"second conversion stays", L"%s and %s", L"a", L"a and %s"},
        {"percent sign folded", L"%d%%", L"40", L"40%"},
        {"no conversion", L"Close", L"x", L"Close"},
        {"lone percent at the end", L"100%", L"x", L"100%"},
        {"argument with a percent is not read again", L"%s!", L"%d", L"%d!"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FormatUiText(c.format, c.argument), c.want) << c.name;
    }
}

}  // namespace
