#include "ui/controls/Checkbox.h"

#include "ui/Dpi.h"
#include "ui/UiResources.h"

#include <windowsx.h>

void CCheckbox::SetBitmaps(HBITMAP checked, HBITMAP unchecked) {
    checkedBitmap_ = checked;
    uncheckedBitmap_ = unchecked;
    InvalidateBestSize();
    Repaint();
}

void CCheckbox::SetChecked(bool checked) {
    checked_ = checked;
    if (hwnd_ != nullptr) {
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

wxSize CCheckbox::ComputeBestSize() const {
    const HBITMAP first = checkedBitmap_ != nullptr ? checkedBitmap_ : uncheckedBitmap_;
    if (first == nullptr) {
        return {-1, -1};
    }
    const SIZE size = GetBitmapSize(first);
    return {ScaleForDpi(size.cx), ScaleForDpi(size.cy)};
}

LRESULT CCheckbox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    bool clicked = false;
    if (press_.Handle(hwnd_, message, wParam, lParam, &clicked)) {
        if (clicked) {
            checked_ = !checked_;
            Notify(kNotifyClick);
            Repaint();
        }
        return 0;
    }
    switch (message) {
    case WM_SETCURSOR:
        if (!hot_) {
            hot_ = true;
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = hwnd_;
            TrackMouseEvent(&track);
            Notify(kNotifyHoverEnter);
        }
        break;
    case WM_MOUSELEAVE:
        if (hot_) {
            hot_ = false;
            Notify(kNotifyHoverLeave);
        }
        return 0;
    default:
        break;
    }
    return CControl::HandleMessage(message, wParam, lParam);
}

void CCheckbox::PaintContent(HDC dc, const RECT& client) {
    DrawBitmapStretched(dc, checked_ ? checkedBitmap_ : uncheckedBitmap_, client,
                        transparentColour_);
}
