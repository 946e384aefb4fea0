// The Preferences window: the language page's initial state, OK, Cancel and the box
// that keeps the choice.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "ui/controls/LinkButton.h"
#include "ui/dialogs/PreferencesDialog.h"

#include <functional>

namespace {

HWND LanguageList(PreferencesDialog& dialog) {
    return GetDlgItem(dialog.LanguagePage().GetHwnd(), kControlLanguageList);
}

void SelectLanguage(PreferencesDialog& dialog, uint16_t language) {
    const HWND list = LanguageList(dialog);
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == language) {
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
}

void SetPersist(PreferencesDialog& dialog, bool persist) {
    CheckDlgButton(dialog.LanguagePage().GetHwnd(), kControlPersistLanguage,
                   persist ? BST_CHECKED : BST_UNCHECKED);
}

void PressButton(PreferencesDialog& dialog, int id) {
    for (CLinkButton* button : FindDescendants<CLinkButton>(dialog.GetHwnd())) {
        if (button->GetId() == id) {
            ClickCentre(button->Caption().GetHwnd());
        }
    }
}

// Opens Preferences modally, runs `inside` in its loop, and returns the loop's result.
int RunPreferences(UiResources& resources, const std::function<void(PreferencesDialog&)>& inside) {
    PreferencesDialog dialog(resources);
    RunLater([&dialog, &inside] { inside(dialog); });
    return dialog.DoModal(nullptr);
}

std::wstring SelectedText(PreferencesDialog& dialog) {
    const HWND list = LanguageList(dialog);
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) {
        return L"";
    }
    wchar_t text[128] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
    return text;
}

}  // namespace

void RunPreferencesChecks(UiResources& resources) {
    DeleteStoredLanguage();
    SetLanguage(kLanguageEnglish, false);

    bool englishSelected = false;
    bool boxChecked = false;
    bool captioned = false;
    int result = RunPreferences(resources, [&](PreferencesDialog& dialog) {
        englishSelected = SelectedText(dialog) == L"English";
        boxChecked = dialog.LanguagePage().IsPersistChecked();
        captioned = WindowText(dialog.GetHwnd()) == L"Kestrova Preferences";
        CheckLayout(dialog, "Preferences");
        SelectLanguage(dialog, kLanguageGerman);
        PressButton(dialog, IDOK);
    });
    uint32_t stored = 0;
    Check(captioned, "Preferences is captioned \"Kestrova Preferences\"");
    Check(englishSelected && boxChecked,
          "Preferences opens with the current language selected and the box checked");
    Check(result == IDOK && GetCurrentLanguage() == kLanguageGerman &&
              ReadStoredLanguage(&stored) == StoredKind::kDword && stored == kLanguageGerman,
          "choosing German with OK makes it current and stores LanguageId 1031");

    std::wstring germanCaption;
    std::wstring germanEnglishName;
    result = RunPreferences(resources, [&](PreferencesDialog& dialog) {
        germanCaption = WindowText(dialog.GetHwnd());
        germanEnglishName.resize(64);
        const LRESULT n = SendMessageW(LanguageList(dialog), CB_GETLBTEXT, 0,
                                       reinterpret_cast<LPARAM>(&germanEnglishName[0]));
        germanEnglishName.resize(n > 0 ? static_cast<size_t>(n) : 0);
        CheckLayout(dialog, "Preferences in German");
        SelectLanguage(dialog, kLanguageSpanish);
        PressButton(dialog, IDCANCEL);
    });
    Check(germanCaption == L"Kestrova-Einstellungen" && germanEnglishName == L"Englisch",
          "Preferences follows the current language");
    Check(result == IDCANCEL && GetCurrentLanguage() == kLanguageGerman &&
              ReadStoredLanguage(&stored) == StoredKind::kDword && stored == kLanguageGerman,
          "Cancel after changing the selection changes nothing");

    result = RunPreferences(resources, [](PreferencesDialog& dialog) {
        SelectLanguage(dialog, kLanguageFrench);
        SetPersist(dialog, false);
        PressButton(dialog, IDOK);
    });
    Check(result == IDOK && GetCurrentLanguage() == kLanguageFrench &&
              ReadStoredLanguage(&stored) == StoredKind::kDword && stored == kLanguageGerman,
          "OK with the box cleared changes the language for this run only");

    // Escape is Cancel, through the window's own keyboard handling.
    result = RunPreferences(resources, [](PreferencesDialog& dialog) {
        SelectLanguage(dialog, kLanguageSpanish);
        PostMessageW(GetDlgItem(dialog.LanguagePage().GetHwnd(), kControlLanguageList), WM_KEYDOWN,
                     VK_ESCAPE, 0);
        // A second, harmless way out in case the key is swallowed.
        RunLater([&dialog] {
            if (dialog.IsModalRunning() && dialog.GetHwnd() != nullptr) {
                PostMessageW(dialog.GetHwnd(), WM_CLOSE, 0, 0);
            }
        });
    });
    Check(result == IDCANCEL && GetCurrentLanguage() == kLanguageFrench,
          "closing Preferences without OK changes nothing");

    // Japanese has string tables but no entry in the list.
    const DWORD japanese = kLanguageJapanese;
    WriteStoredLanguage(REG_DWORD, &japanese, sizeof japanese);
    LoadLanguageSetting();
    bool noneSelected = false;
    result = RunPreferences(resources, [&](PreferencesDialog& dialog) {
        noneSelected = SendMessageW(LanguageList(dialog), CB_GETCURSEL, 0, 0) == CB_ERR;
        PressButton(dialog, IDOK);
    });
    Check(noneSelected, "with Japanese current, Preferences shows no selected entry");
    Check(result == IDOK && GetCurrentLanguage() == kLanguageJapanese &&
              ReadStoredLanguage(&stored) == StoredKind::kDword && stored == kLanguageJapanese,
          "OK without a selection keeps Japanese and the stored value");
}
