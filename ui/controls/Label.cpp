#include "ui/controls/Label.h"

#include "ui/GdiHandles.h"

#include <commctrl.h>

#include <vector>

CLabel::CLabel()
    : colour_(GetSysColor(COLOR_WINDOWTEXT)), disabledColour_(GetSysColor(COLOR_GRAYTEXT)) {}

std::wstring CLabel::GetText() const {
    const int length = GetWindowTextLengthW(hwnd_);
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int got = GetWindowTextW(hwnd_, buffer.data(), length + 1);
    return std::wstring(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void CLabel::SetTextColour(COLORREF colour) {
    colour_ = colour;
    Repaint();
}

void CLabel::SetDisabledTextColour(COLORREF colour) {
    disabledColour_ = colour;
    Repaint();
}

void CLabel::SetFormat(UINT format) {
    format_ = format;
    InvalidateBestSize();
    Repaint();
}

HFONT CLabel::GetFont() const {
    return font_ != nullptr ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

wxSize CLabel::ComputeBestSize() const {
    const HDC dc = GetDC(hwnd_);
    if (dc == nullptr) {
        return {0, 0};
    }
    wxSize size;
    {
        ScopedSelect select(dc, GetFont());
        const std::wstring text = GetText();
        RECT r{0, 0, 0, 0};
        if (text.empty()) {
            // One blank gives the height of a line; an empty label takes no width.
            DrawTextW(dc, L" ", 1, &r, DT_CALCRECT | format_);
            size = {0, r.bottom - r.top};
        } else {
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | format_);
            size = {r.right - r.left, r.bottom - r.top};
        }
    }
    ReleaseDC(hwnd_, dc);
    return size;
}

LRESULT CLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
        // A new text has a new size: the cached best sizes of the label and of every
        // window around it were measured with the old one.
        InvalidateBestSize();
        Repaint();
        return result;
    }
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        InvalidateBestSize();
        if (LOWORD(lParam) != 0) {
            Repaint();
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ENABLE:
        Repaint();
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (tooltip_ != nullptr) {
            MSG msg{};
            msg.hwnd = hwnd_;
            msg.message = message;
            msg.wParam = wParam;
            msg.lParam = lParam;
            msg.time = static_cast<DWORD>(GetMessageTime());
            const DWORD pos = GetMessagePos();
            msg.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
            SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        }
        break;
    default:
        break;
    }
    return CControl::HandleMessage(message, wParam, lParam);
}

void CLabel::PaintContent(HDC dc, const RECT& client) {
    ScopedSelect select(dc, GetFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(hwnd_) ? colour_ : disabledColour_);
    const std::wstring text = GetText();
    RECT r = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format_);
}
