// The language page of the Preferences window: dialog template 102 in the current
// language, with the list of offered languages (1017) and the "keep it" box (1018).
#pragma once

#include <windows.h>

#include <cstdint>

class LanguageDialog {
public:
    LanguageDialog() = default;
    ~LanguageDialog();
    LanguageDialog(const LanguageDialog&) = delete;
    LanguageDialog& operator=(const LanguageDialog&) = delete;

    // `background` (not owned) paints the page and its texts.
    bool Create(HWND host, HBRUSH background, COLORREF backgroundColour);
    HWND GetHwnd() const { return hwnd_; }

    // The selected entry's language; false when no entry is selected (the current
    // language is not one of the offered ones and the user chose none).
    bool GetSelectedLanguage(uint16_t* language) const;
    bool IsPersistChecked() const;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Fill();

    HWND hwnd_ = nullptr;
    HBRUSH background_ = nullptr;
    COLORREF backgroundColour_ = RGB(255, 255, 255);
};
