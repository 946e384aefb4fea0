// The language setting in the registry and the string lookup through the resources.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "app/UiStringTable.h"

void RunLanguageChecks() {
    const DWORD japanese = kLanguageJapanese;
    WriteStoredLanguage(REG_DWORD, &japanese, sizeof japanese);
    LoadLanguageSetting();
    Check(GetCurrentLanguage() == kLanguageJapanese &&
              LoadUiString(189) == DecodeUtf8("\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB"
                                              "\xE3\x83\xAB"),
          "a LanguageId of 1041 selects the Japanese tables");

    const wchar_t german[] = L"1031";
    WriteStoredLanguage(REG_SZ, german, sizeof german);
    LoadLanguageSetting();
    Check(GetCurrentLanguage() == kLanguageEnglish && LoadUiString(189) == L"Cancel",
          "a LanguageId stored as a string is ignored");

    const WORD shortValue = kLanguageFrench;
    WriteStoredLanguage(REG_DWORD, &shortValue, sizeof shortValue);
    LoadLanguageSetting();
    Check(GetCurrentLanguage() == kLanguageEnglish, "a two-byte LanguageId DWORD is ignored");

    Check(LoadUiString(999) == L"<< string 999 >>", "string 999 reads \"<< string 999 >>\"");

    SetLanguage(kLanguageSpanish, false);
    Check(LoadUiString(189) == L"Cancelar" && LoadUiString(174).find(L"Acerca de") == 0,
          "Spanish texts come from the Spanish tables");

    DeleteStoredLanguage();
    SetLanguage(kLanguageEnglish, false);
    SetLanguage(kLanguageEnglish, true);
    uint32_t stored = 0;
    Check(ReadStoredLanguage(&stored) == StoredKind::kAbsent,
          "choosing the current language again writes nothing");
}
