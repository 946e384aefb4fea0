#include "ui/dialogs/PropertyPages.h"

#include <commctrl.h>

#include <algorithm>

bool PropertyPages::Create(HWND parent) {
    return CControl::Create(parent, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                            WS_EX_CONTROLPARENT);
}

void PropertyPages::AddPage(HWND page) {
    RECT r{};
    GetWindowRect(page, &r);
    pages_.push_back({page, {r.right - r.left, r.bottom - r.top}});
    ShowWindow(page, pages_.size() == 1 ? SW_SHOW : SW_HIDE);
    InvalidateBestSize();
    FitPage();
}

void PropertyPages::SelectPage(size_t index) {
    if (index >= pages_.size()) {
        return;
    }
    ShowWindow(pages_[current_].hwnd, SW_HIDE);
    current_ = index;
    FitPage();
    ShowWindow(pages_[current_].hwnd, SW_SHOW);
}

void PropertyPages::FitPage() {
    if (current_ < pages_.size()) {
        RECT client{};
        GetClientRect(hwnd_, &client);
        MoveWindow(pages_[current_].hwnd, 0, 0, client.right, client.bottom, TRUE);
    }
}

wxSize PropertyPages::ComputeBestSize() const {
    // Measured from the sizes the pages were made with: fitting a page to this
    // panel changes its window, and this panel starts out empty.
    wxSize best;
    for (const Page& page : pages_) {
        best.w = std::max(best.w, page.natural.w);
        best.h = std::max(best.h, page.natural.h);
    }
    return best;
}

LRESULT PropertyPages::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        FitPage();
        return 0;
    case WM_SETFONT:
        for (const Page& page : pages_) {
            SendMessageW(page.hwnd, WM_SETFONT, wParam, lParam);
        }
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == TCN_SELCHANGE) {
            const LRESULT selected = SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0);
            if (selected >= 0) {
                SelectPage(static_cast<size_t>(selected));
            }
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CPanel::HandleMessage(message, wParam, lParam);
}
