#include "ui/controls/StaticBox.h"

#include "ui/GdiHandles.h"
#include "ui/controls/Control.h"

CStaticBox::~CStaticBox() {
    if (hwnd_ != nullptr) {
        const HWND hwnd = hwnd_;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        Detach();
        ::DestroyWindow(hwnd);
    }
    if (brush_ != nullptr) {
        DeleteObject(brush_);
    }
}

bool CStaticBox::Create(HWND parent, const std::wstring& caption, COLORREF background) {
    const HWND hwnd = CreateWindowExW(0, L"BUTTON", caption.c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, 0, 0,
                                      0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        return false;
    }
    background_ = background;
    brush_ = CreateSolidBrush(background);
    Attach(hwnd);
    original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CStaticBox::SubclassProc)));
    SendToBack();
    return true;
}

void CStaticBox::SendToBack() {
    // The controls framed by the box are its siblings and must lie on top of it.
    SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int CStaticBox::GetCaptionHeight() const {
    const HDC dc = GetDC(hwnd_);
    if (dc == nullptr) {
        return 0;
    }
    TEXTMETRICW tm{};
    {
        auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
        ScopedSelect select(dc, font);
        GetTextMetricsW(dc, &tm);
    }
    ReleaseDC(hwnd_, dc);
    return tm.tmHeight;
}

LRESULT CALLBACK CStaticBox::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CStaticBox*>(wxWindowImpl::FromHwnd(hwnd));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const WNDPROC original = self->original_;
    try {
        const LRESULT result = self->HandleMessage(message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            self->Detach();
        }
        return result;
    } catch (...) {
        return CallWindowProcW(original, hwnd, message, wParam, lParam);
    }
}

LRESULT CStaticBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        PaintUnderWindow(hwnd_, reinterpret_cast<HDC>(wParam));
        return 1;
    case kMsgReflectedCtlColorStatic: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        if (captionColour_ != CLR_INVALID) {
            SetTextColor(dc, captionColour_);
        }
        SetBkColor(dc, background_);
        return reinterpret_cast<LRESULT>(brush_);
    }
    case kMsgPaintForChild:
        PaintShiftedForChild(hwnd_, reinterpret_cast<HWND>(wParam), reinterpret_cast<HDC>(lParam),
                             [this](HDC dc) {
                                 PaintUnderWindow(hwnd_, dc);
                                 CallWindowProcW(original_, hwnd_, WM_PRINTCLIENT,
                                                 reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
                             });
        return 1;
    default:
        break;
    }
    return CallWindowProcW(original_, hwnd_, message, wParam, lParam);
}
