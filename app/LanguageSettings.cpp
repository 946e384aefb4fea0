#include "app/LanguageSettings.h"

#include "app/Language.h"

#include <cstdio>

namespace {

constexpr uint32_t kRegDword = 4;

}  // namespace

bool DecodeStoredLanguage(const StoredLanguageValue& stored, uint16_t* language) {
    // A REG_DWORD can be stored with fewer than four bytes; whatever the registry did
    // not fill is not a language, so such a value counts as absent.
    if (stored.type != kRegDword || stored.size != 4 || stored.value >= 0x10000) {
        return false;
    }
    *language = static_cast<uint16_t>(stored.value);
    return true;
}

void LanguageSettings::Load() {
    current_ = kLanguageEnglish;
    StoredLanguageValue stored;
    uint16_t language = 0;
    if (store_.Read(&stored) && DecodeStoredLanguage(stored, &language)) {
        current_ = language;
    }
}

void LanguageSettings::Set(uint16_t language, bool persist) {
    if (language == current_) {
        return;
    }
    current_ = language;
    if (persist) {
        store_.Write(language);
    }
}

bool ResolveUiString(unsigned id, uint16_t language, const UiStringFinder& find,
                     std::wstring* out) {
    if (find(language, id, out)) {
        return true;
    }
    return language != kLanguageEnglish && find(kLanguageEnglish, id, out);
}

std::wstring MissingUiString(unsigned id) {
    char text[32];
    std::snprintf(text, sizeof text, "<< string %u >>", id);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}
