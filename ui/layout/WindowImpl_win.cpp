#include "ui/layout/WindowImpl_win.h"

namespace {

constexpr wchar_t kAdapterProperty[] = L"wxWindow";

}  // namespace

wxWindowImpl* wxWindowImpl::FromHwnd(HWND hwnd) {
    return hwnd != nullptr ? static_cast<wxWindowImpl*>(GetPropW(hwnd, kAdapterProperty)) : nullptr;
}

void wxWindowImpl::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    SetPropW(hwnd, kAdapterProperty, this);
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        SetParentAdapter(FromHwnd(GetParent(hwnd)));
    }
}

void wxWindowImpl::Detach() {
    if (hwnd_ != nullptr) {
        RemovePropW(hwnd_, kAdapterProperty);
    }
    DetachFromLayout();
    hwnd_ = nullptr;
}

wxRect wxWindowImpl::GetPlacement() const {
    RECT r{};
    if (hwnd_ == nullptr || !GetWindowRect(hwnd_, &r)) {
        return {};
    }
    if (IsChild()) {
        MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&r), 2);
    }
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

wxSize wxWindowImpl::GetClientSize() const {
    RECT r{};
    if (hwnd_ == nullptr || !GetClientRect(hwnd_, &r)) {
        return {};
    }
    return {r.right, r.bottom};
}

bool wxWindowImpl::IsChild() const {
    return hwnd_ != nullptr && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) != 0;
}

bool wxWindowImpl::IsShown() const {
    return hwnd_ != nullptr && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void wxWindowImpl::Show(bool show) {
    if (hwnd_ != nullptr) {
        ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE);
    }
}

void wxWindowImpl::DestroyWindow() {
    if (hwnd_ != nullptr) {
        ::DestroyWindow(hwnd_);
    }
}

void wxWindowImpl::MoveTo(const wxRect& rect, bool repaint) {
    if (hwnd_ != nullptr) {
        MoveWindow(hwnd_, rect.x, rect.y, rect.w, rect.h, repaint ? TRUE : FALSE);
    }
}
