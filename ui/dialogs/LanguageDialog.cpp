#include "ui/dialogs/LanguageDialog.h"

#include "app/Language.h"

LanguageDialog::~LanguageDialog() {
    if (hwnd_ != nullptr) {
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
}

bool LanguageDialog::Create(HWND host, HBRUSH background, COLORREF backgroundColour) {
    background_ = background;
    backgroundColour_ = backgroundColour;
    const auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(FindDialogTemplate());
    if (dialogTemplate == nullptr) {
        return false;
    }
    hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, host,
                                       &LanguageDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    return hwnd_ != nullptr;
}

void LanguageDialog::Fill() {
    const HWND list = GetDlgItem(hwnd_, kControlLanguageList);
    const uint16_t current = GetCurrentLanguage();
    for (const OfferedLanguage& offered : kOfferedLanguages) {
        const std::wstring name = LoadUiString(offered.nameString);
        const LRESULT index =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (index < 0) {
            continue;
        }
        SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), offered.language);
        if (offered.language == current) {
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
    }
    CheckDlgButton(hwnd_, kControlPersistLanguage, BST_CHECKED);
}

bool LanguageDialog::GetSelectedLanguage(uint16_t* language) const {
    const HWND list = GetDlgItem(hwnd_, kControlLanguageList);
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) {
        return false;
    }
    const LRESULT data = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
    if (data == CB_ERR) {
        return false;
    }
    *language = static_cast<uint16_t>(data);
    return true;
}

bool LanguageDialog::IsPersistChecked() const {
    return IsDlgButtonChecked(hwnd_, kControlPersistLanguage) == BST_CHECKED;
}

INT_PTR CALLBACK LanguageDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<LanguageDialog*>(lParam);
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            self->hwnd_ = hwnd;
            self->Fill();
            return TRUE;
        }
        auto* self = reinterpret_cast<LanguageDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (self == nullptr) {
            return FALSE;
        }
        switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkColor(reinterpret_cast<HDC>(wParam), self->backgroundColour_);
            return reinterpret_cast<INT_PTR>(self->background_);
        case WM_NCDESTROY:
            self->hwnd_ = nullptr;
            return FALSE;
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}
