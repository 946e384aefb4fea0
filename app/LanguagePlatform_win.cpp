// The language setting in the registry and the texts in the executable's resources.
#include "app/LanguagePlatform.h"

#include <windows.h>

namespace {

// Under HKEY_CURRENT_USER. An empty path would mean "never write".
constexpr wchar_t kSettingsKeyPath[] = L"Software\\Kestrova\\Kestrova Ondrel Edition";
constexpr wchar_t kLanguageValue[] = L"LanguageId";

// RT_STRING and RT_DIALOG as wide names, whatever UNICODE says.
const LPCWSTR kTypeString = MAKEINTRESOURCEW(6);
const LPCWSTR kTypeDialog = MAKEINTRESOURCEW(5);

class RegistryLanguageStore : public ILanguageStore {
public:
    bool Read(StoredLanguageValue* out) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        BYTE data[4] = {0, 0, 0, 0};  // a shorter value leaves the rest zero
        DWORD type = 0;
        DWORD size = sizeof data;
        const LONG status = RegQueryValueExW(key, kLanguageValue, nullptr, &type, data, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) {
            return false;
        }
        out->type = type;
        out->size = size;
        out->value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        return true;
    }

    void Write(uint16_t language) override {
        if (kSettingsKeyPath[0] == L'\0') {
            return;
        }
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            return;
        }
        const DWORD value = language;
        RegSetValueExW(key, kLanguageValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(key);
    }
};

}  // namespace

ILanguageStore& GetPlatformLanguageStore() {
    static RegistryLanguageStore store;
    return store;
}

bool FindPlatformUiString(uint16_t language, unsigned id, std::wstring* out) {
    // A string table block holds strings 16 * (block - 1) to 16 * block - 1, each a
    // 16-bit length followed by that many UTF-16 units.
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found =
        FindResourceExW(module, kTypeString, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (found == nullptr) {
        return false;
    }
    const HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const auto* units = static_cast<const WCHAR*>(LockResource(loaded));
    if (units == nullptr) {
        return false;
    }
    const size_t count = size / sizeof(WCHAR);
    size_t at = 0;
    for (unsigned entry = 0;; ++entry) {
        if (at >= count) {
            return false;
        }
        const size_t length = units[at];
        if (length > count - at - 1) {
            return false;
        }
        if (entry == id % 16) {
            if (length == 0) {
                return false;
            }
            out->assign(units + at + 1, length);
            return true;
        }
        at += 1 + length;
    }
}

const void* FindPlatformDialogTemplate(uint16_t language, unsigned templateId) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found =
        FindResourceExW(module, kTypeDialog, MAKEINTRESOURCEW(templateId), language);
    if (found == nullptr) {
        return nullptr;
    }
    const HGLOBAL loaded = LoadResource(module, found);
    return loaded != nullptr ? LockResource(loaded) : nullptr;
}
