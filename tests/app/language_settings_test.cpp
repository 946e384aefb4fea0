#include "app/Language.h"
#include "app/LanguageSettings.h"
#include "app/UiStringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegDword = 4;

class FakeStore : public ILanguageStore {
public:
    bool Read(StoredLanguageValue* out) override {
        if (!present) {
            return false;
        }
        *out = stored;
        return true;
    }
    void Write(uint16_t language) override { writes.push_back(language); }

    bool present = false;
    StoredLanguageValue stored;
    std::vector<uint16_t> writes;
};

TEST(LanguageSetting, OnlyAFullDwordBelow0x10000SelectsALanguage) {
    struct Case {
        const char* name;
        bool present;
        StoredLanguageValue stored;
        uint16_t want;
    };
    const Case kCases[] = {
        {"no key or value keeps English", false, {}, kLanguageEnglish},
        {"German", true, {kRegDword, 4, 1031}, kLanguageGerman},
        {"Japanese is accepted though not offered", true, {kRegDword, 4, 1041}, kLanguageJapanese},
        {"a string value is ignored", true, {kRegSz, 10, 0x00300031}, kLanguageEnglish},
        {"a two-byte DWORD is ignored", true, {kRegDword, 2, 1036}, kLanguageEnglish},
        {"0x10000 is ignored", true, {kRegDword, 4, 0x10000}, kLanguageEnglish},
        {"0xFFFF is the largest accepted", true, {kRegDword, 4, 0xFFFF}, 0xFFFF},
    };
    for (const Case& c : kCases) {
        FakeStore store;
        store.present = c.present;
        store.stored = c.stored;
        LanguageSettings settings(store);
        settings.Set(kLanguageSpanish, false);  // Load starts again from English
        settings.Load();
        EXPECT_EQ(settings.Current(), c.want) << c.name;
    }
}

TEST(LanguageSetting, OnlyAChangedPersistedLanguageIsWritten) {
    FakeStore store;
    LanguageSettings settings(store);
    settings.Set(kLanguageEnglish, true);
    EXPECT_TRUE(store.writes.empty()) << "the current language again writes nothing";

    settings.Set(kLanguageFrench, false);
    EXPECT_EQ(settings.Current(), kLanguageFrench);
    EXPECT_TRUE(store.writes.empty()) << "without persist the choice lasts this run only";

    settings.Set(kLanguageGerman, true);
    EXPECT_EQ(settings.Current(), kLanguageGerman);
    EXPECT_EQ(store.writes, std::vector<uint16_t>{kLanguageGerman});
}

TEST(UiStringLookup, FallsBackToEnglishThenToThePlaceholder) {
    // French has string 1 only; English has 1 and 2.
    const UiStringFinder find = [](uint16_t language, unsigned id, std::wstring* out) {
        if (id == 1 && language == kLanguageFrench) {
            *out = L"fr";
            return true;
        }
        if ((id == 1 || id == 2) && language == kLanguageEnglish) {
            *out = L"en";
            return true;
        }
        return false;
    };
    std::wstring text;
    EXPECT_TRUE(ResolveUiString(1, kLanguageFrench, find, &text));
    EXPECT_EQ(text, L"fr");
    EXPECT_TRUE(ResolveUiString(2, kLanguageFrench, find, &text));
    EXPECT_EQ(text, L"en");
    EXPECT_FALSE(ResolveUiString(999, kLanguageFrench, find, &text));
    EXPECT_EQ(MissingUiString(999), L"<< string 999 >>");
}

TEST(UiStringTable, EveryStringExistsInEveryLanguage) {
    const uint16_t kLanguages[] = {kLanguageEnglish, kLanguageFrench, kLanguageGerman,
                                   kLanguageSpanish, kLanguageJapanese};
    size_t count = 0;
    const UiStringEntry* table = GetUiStringTable(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        if (table[i].language != kLanguageEnglish) {
            continue;
        }
        const unsigned id = table[i].id;
        for (uint16_t language : kLanguages) {
            bool found = false;
            for (size_t k = 0; k < count; ++k) {
                found = found || (table[k].id == id && table[k].language == language);
            }
            EXPECT_TRUE(found) << "string " << id << " language " << language;
        }
    }
}

TEST(UiStringTable, TranslationsAreTranslated) {
    // A language table that repeats the English texts would make choosing that
    // language change nothing. Names and the empty lines may stay the same.
    struct Case {
        unsigned id;
        uint16_t language;
    };
    const Case kCases[] = {
        {134, kLanguageFrench},   {137, kLanguageGerman},  {189, kLanguageSpanish},
        {163, kLanguageJapanese}, {367, kLanguageGerman},  {176, kLanguageFrench},
        {188, kLanguageJapanese}, {346, kLanguageSpanish},
    };
    for (const Case& c : kCases) {
        std::wstring english, translated;
        ASSERT_TRUE(LookupUiStringTable(kLanguageEnglish, c.id, &english)) << c.id;
        ASSERT_TRUE(LookupUiStringTable(c.language, c.id, &translated)) << c.id;
        EXPECT_NE(english, translated) << "string " << c.id << " language " << c.language;
    }
}

TEST(UiStringTable, EnglishTextsAndTheirConversionsStayAsShipped) {
    struct Case {
        unsigned id;
        uint16_t language;
        const char* want;  // UTF-8
    };
    const Case kCases[] = {
        {163, kLanguageEnglish, "%d Rebrandable Elements in total found inside this PDF"},
        {163, kLanguageGerman, "Insgesamt %d anpassbare Elemente in diesem PDF gefunden"},
        {177, kLanguageEnglish, "Ondrel Edition 2.0 (Build %s)"},
        {135, kLanguageEnglish, "Error exracting embedded PDF!"},
        {167, kLanguageEnglish, "Operation in progress.\r\nDo you want to cancel and exit?"},
        {369, kLanguageGerman, "Deutsch"},
        {188, kLanguageJapanese, "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B"},  // 閉じる
    };
    for (const Case& c : kCases) {
        std::wstring text;
        ASSERT_TRUE(LookupUiStringTable(c.language, c.id, &text)) << c.id;
        EXPECT_EQ(text, DecodeUtf8(c.want)) << "string " << c.id << " language " << c.language;
    }
}

TEST(UiStringTable, EmptyEntriesCountAsAbsent) {
    std::wstring text = L"unchanged";
    EXPECT_FALSE(LookupUiStringTable(kLanguageEnglish, 179, &text));
    EXPECT_FALSE(LookupUiStringTable(kLanguageEnglish, 999, &text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(DecodeUtf8, DecodesEveryLengthAndReplacesDamage) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<uint32_t> want;  // code points
    };
    const Case kCases[] = {
        {"ASCII", "Ab", {'A', 'b'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE8\xA8\xAD", {0x8A2D}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"lone continuation byte",
         "\x80"
         "a",
         {0xFFFD, 'a'}},
        {"cut short at the end", "a\xE8\xA8", {'a', 0xFFFD, 0xFFFD}},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case& c : kCases) {
        std::wstring want;
        for (uint32_t cp : c.want) {
            if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
                want.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
                want.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                want.push_back(static_cast<wchar_t>(cp));
            }
        }
        EXPECT_EQ(DecodeUtf8(c.in), want) << c.name;
    }
}

}  // namespace
