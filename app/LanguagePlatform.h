// What the language functions need from the platform: the store of the setting and
// the string and dialog resources. LanguagePlatform_win.cpp reads the registry and
// the executable's resources; LanguagePlatform.cpp serves other systems from the
// compiled string table and stores nothing.
#pragma once

#include "app/LanguageSettings.h"

#include <cstdint>
#include <string>

ILanguageStore& GetPlatformLanguageStore();
bool FindPlatformUiString(uint16_t language, unsigned id, std::wstring* out);
const void* FindPlatformDialogTemplate(uint16_t language, unsigned templateId);
