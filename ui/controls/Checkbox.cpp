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

void CCheckbox::DropCapture() {
    if (captured_) {
        captured_ = false;
        if (GetCapture() == hwnd_) {
            ReleaseCapture();
        }
    }
}

LRESULT CCheckbox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
    case WM_LBUTTONDOWN:
        if (!captured_) {
            SetCapture(hwnd_);
            captured_ = true;
        }
        return 0;
    case WM_LBUTTONUP:
        if (captured_) {
            DropCapture();
            const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client{};
            GetClientRect(hwnd_, &client);
            if (PtInRect(&client, pt)) {
                checked_ = !checked_;
                Notify(kNotifyClick);
                Repaint();
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != hwnd_) {
            captured_ = false;  // the press was taken away; its release is no click
        }
        return 0;
    case WM_ENABLE:
    case WM_SHOWWINDOW:
        if (wParam == FALSE) {
            DropCapture();
        }
        break;
    case WM_DESTROY:
        DropCapture();
        break;
    default:
        break;
    }
    return CControl::HandleMessage(message, wParam, lParam);
}

void CCheckbox::PaintContent(HDC dc, const RECT& client) {
    DrawBitmapStretched(dc, checked_ ? checkedBitmap_ : uncheckedBitmap_, client,
                        transparentColour_);
}
