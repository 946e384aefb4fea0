// The host of the Preferences window's pages: a panel that keeps the shown page
// filling its client area and switches pages when a tab control says so.
#pragma once

#include "ui/controls/Panel.h"

#include <vector>

class PropertyPages : public CPanel {
public:
    bool Create(HWND parent);
    // Adds a page window (a child of this panel); the first one is shown.
    void AddPage(HWND page);
    void SelectPage(size_t index);

    // The largest page.
    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaPropertyPages"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FitPage();

    struct Page {
        HWND hwnd;
        wxSize natural;  // the size the page was created with, before any fitting
    };
    std::vector<Page> pages_;
    size_t current_ = 0;
};
