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

LRESULT CLinkLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    bool clicked = false;
    if (press_.Handle(hwnd_, message, wParam, lParam, &clicked)) {
        if (clicked) {
            if (!address_.empty()) {
                CurrentOpener()(address_);
            } else {
                Notify(kNotifyClick);
            }
        }
        return 0;
    }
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
    case WM_DESTROY:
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
