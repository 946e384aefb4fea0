// The user-interface language: the one persistent setting of the program, the lookup
// of every interface text and of the language dialog template in that language.
//
// The current language is process-wide and read and written on the window's thread.
// Nothing here throws except std::bad_alloc; registry and resource failures are
// silent and keep English.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kLanguageEnglish = 1033;
constexpr uint16_t kLanguageFrench = 1036;
constexpr uint16_t kLanguageGerman = 1031;
constexpr uint16_t kLanguageSpanish = 3082;
constexpr uint16_t kLanguageJapanese = 1041;  // has string tables, but is not offered

// The languages the Preferences window offers, in list order, with the string id of
// each one's name.
struct OfferedLanguage {
    uint16_t language;
    unsigned nameString;
};
constexpr OfferedLanguage kOfferedLanguages[] = {
    {kLanguageEnglish, 367},
    {kLanguageFrench, 368},
    {kLanguageGerman, 369},
    {kLanguageSpanish, 370},
};

// The language page of the Preferences window and its controls.
constexpr unsigned kDialogLanguage = 102;
constexpr int kControlLanguageList = 1017;
constexpr int kControlPersistLanguage = 1018;

// At program start, before any window exists: English, or the stored "LanguageId".
void LoadLanguageSetting();
// Makes `language` current; with `persist`, also stores it for later runs. Choosing
// the current language again does nothing at all.
void SetLanguage(uint16_t language, bool persist);
uint16_t GetCurrentLanguage();

// String `id` in the current language, else in English, else "<< string id >>".
std::wstring LoadUiString(unsigned id);
// As LoadUiString, but false (and `out` untouched) where LoadUiString would show the
// placeholder: for texts that are allowed to be empty.
bool TryLoadUiString(unsigned id, std::wstring* out);

// The language dialog template in the current language, else in English; the data
// stays valid while the program runs. Null when there is none (always on Linux).
const void* FindDialogTemplate();
