// The current language and its persistence, apart from where it is stored, so the
// rules can be tested without a registry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A stored "LanguageId" value as the registry hands it out.
struct StoredLanguageValue {
    uint32_t type = 0;   // registry value type; 4 is REG_DWORD
    uint32_t size = 0;   // bytes the registry returned
    uint32_t value = 0;  // the first `size` bytes (at most 4), little-endian, rest zero
};

// Where the setting lives between runs.
class ILanguageStore {
public:
    virtual ~ILanguageStore() = default;
    // False when the key or the value cannot be read.
    virtual bool Read(StoredLanguageValue* out) = 0;
    virtual void Write(uint16_t language) = 0;
};

// A stored value counts only as a 4-byte REG_DWORD below 0x10000.
bool DecodeStoredLanguage(const StoredLanguageValue& stored, uint16_t* language);

class LanguageSettings {
public:
    explicit LanguageSettings(ILanguageStore& store) : store_(store) {}

    void Load();
    void Set(uint16_t language, bool persist);
    uint16_t Current() const { return current_; }

private:
    ILanguageStore& store_;
    uint16_t current_ = 1033;
};

// Finds string `id` of one language; false when that language has none.
using UiStringFinder = std::function<bool(uint16_t language, unsigned id, std::wstring* out)>;

// The lookup order of every interface text: `language`, then English; false when
// neither has it.
bool ResolveUiString(unsigned id, uint16_t language, const UiStringFinder& find, std::wstring* out);
// The text shown for a string that no table holds.
std::wstring MissingUiString(unsigned id);
