// Systems without a registry or string resources: the interface texts come from the
// compiled table, and the language setting lasts only as long as the process.
#ifndef _WIN32

#include "app/LanguagePlatform.h"

#include "app/UiStringTable.h"

namespace {

class ProcessLanguageStore : public ILanguageStore {
public:
    bool Read(StoredLanguageValue*) override { return false; }
    void Write(uint16_t) override {}
};

}  // namespace

ILanguageStore& GetPlatformLanguageStore() {
    static ProcessLanguageStore store;
    return store;
}

bool FindPlatformUiString(uint16_t language, unsigned id, std::wstring* out) {
    return LookupUiStringTable(language, id, out);
}

const void* FindPlatformDialogTemplate(uint16_t, unsigned) { return nullptr; }

#endif  // _WIN32
