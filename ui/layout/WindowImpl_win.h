// The layout engine's window adapter for a Win32 window.
//
// Every window class of the program derives from it. Attach() is called once the
// window exists (WM_NCCREATE or right after creation of a subclassed system window);
// it stores the adapter as the window property "wxWindow", through which child
// windows find their parent's adapter. Detach() on WM_NCDESTROY removes it again.
#pragma once

#include "ui/layout/Window.h"

#include <windows.h>

class wxWindowImpl : public wxWindow {
public:
    HWND GetHwnd() const { return hwnd_; }

    wxRect GetPlacement() const override;
    wxSize GetClientSize() const override;
    bool IsChild() const override;
    bool IsShown() const override;
    void Show(bool show) override;
    void DestroyWindow() override;
    void MoveTo(const wxRect& rect, bool repaint) override;

    // The adapter stored on `hwnd`, or null.
    static wxWindowImpl* FromHwnd(HWND hwnd);

protected:
    void Attach(HWND hwnd);
    void Detach();

    HWND hwnd_ = nullptr;
};
