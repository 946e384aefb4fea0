#include "ui/controls/LinkLabel.h"

#include <shellapi.h>
#include <windowsx.h>

namespace {

void OpenInBrowser(const std::wstring& address) {
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

CLinkLabel::Opener& CurrentOpener() {
    static CLinkLabel::Opener opener = OpenInBrowser;
    return opener;
}

}  // namespace

void CLinkLabel::SetOpener(Opener opener) {
    CurrentOpener() = opener ? std::move(opener) : Opener(OpenInBrowser);
}

void CLinkLabel::EnterHot() {
    hot_ = true;
    normalColour_ = colour_;
    colour_ = hotColour_;
    Repaint();
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    TrackMouseEvent(&track);
    Notify(kNotifyHoverEnter);
}

void CLinkLabel::LeaveHot() {
    hot_ = false;
    colour_ = normalColour_;
    Repaint();
    Notify(kNotifyHoverLeave);
}

void CLinkLabel::DropCapture() {
    if (captured_) {
        captured_ = false;
        if (GetCapture() == hwnd_) {
            ReleaseCapture();
        }
    }
}

LRESULT CLinkLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        if (!hot_) {
            EnterHot();
        }
        if (hand_) {
            const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_HAND));
            if (!cursorChanged_) {
                previousCursor_ = previous;
                cursorChanged_ = true;
            }
        }
        return TRUE;
    case WM_MOUSELEAVE:
        if (hot_) {
            LeaveHot();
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
                if (!address_.empty()) {
                    CurrentOpener()(address_);
                } else {
                    Notify(kNotifyClick);
                }
            }
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a menu, a modal window, a task switch): the
        // press is over, and a later button-up must not count as its click.
        if (reinterpret_cast<HWND>(lParam) != hwnd_) {
            captured_ = false;
        }
        return 0;
    case WM_ENABLE:
        if (wParam == FALSE) {
            DropCapture();  // a disabled window would keep the mouse to itself
        }
        break;
    case WM_SHOWWINDOW:
        if (wParam == FALSE) {
            DropCapture();
        }
        break;
    case WM_DESTROY:
        DropCapture();
        if (cursorChanged_) {
            SetCursor(previousCursor_);
            cursorChanged_ = false;
        }
        break;
    default:
        break;
    }
    return CLabel::HandleMessage(message, wParam, lParam);
}
