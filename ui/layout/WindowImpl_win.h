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

    // The window procedure of a class whose objects own their windows. The
    // object arrives as WM_NCCREATE's creation parameter and is kept in
    // GWLP_USERDATA; every message goes to handle(owner) (a handler that
    // throws gets the default handling); after WM_NCDESTROY the object is
    // detached and finished(owner) runs.
    template <typename Owner, typename Handle, typename Finished>
    static LRESULT RouteToOwner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                Handle handle, Finished finished) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            auto* owner = static_cast<Owner*>(create->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
            static_cast<wxWindowImpl*>(owner)->Attach(hwnd);
        }
        auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (owner == nullptr) {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        LRESULT result = 0;
        try {
            result = handle(*owner);
        } catch (...) {
            result = DefWindowProcW(hwnd, message, wParam, lParam);
        }
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            static_cast<wxWindowImpl*>(owner)->Detach();
            finished(*owner);
        }
        return result;
    }

    HWND hwnd_ = nullptr;
};
