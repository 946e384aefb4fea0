#include "app/Language.h"

#include "app/LanguagePlatform.h"
#include "app/LanguageSettings.h"

namespace {

LanguageSettings& Settings() {
    static LanguageSettings settings(GetPlatformLanguageStore());
    return settings;
}

}  // namespace

void LoadLanguageSetting() { Settings().Load(); }

void SetLanguage(uint16_t language, bool persist) { Settings().Set(language, persist); }

uint16_t GetCurrentLanguage() { return Settings().Current(); }

bool TryLoadUiString(unsigned id, std::wstring* out) {
    return ResolveUiString(id, GetCurrentLanguage(), FindPlatformUiString, out);
}

std::wstring LoadUiString(unsigned id) {
    std::wstring text;
    if (!TryLoadUiString(id, &text)) {
        text = MissingUiString(id);
    }
    return text;
}

const void* FindDialogTemplate() {
    const uint16_t language = GetCurrentLanguage();
    const void* found = FindPlatformDialogTemplate(language, kDialogLanguage);
    if (found == nullptr && language != kLanguageEnglish) {
        found = FindPlatformDialogTemplate(kLanguageEnglish, kDialogLanguage);
    }
    return found;
}
