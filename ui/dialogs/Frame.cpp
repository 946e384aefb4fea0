#include "ui/dialogs/Frame.h"

#include "ui/controls/Control.h"

CFrame::~CFrame() {
    if (hwnd_ != nullptr) {
        const HWND hwnd = hwnd_;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        Detach();
        ::DestroyWindow(hwnd);
    }
}

bool CFrame::CreateFrame(HWND owner, const std::wstring& caption, DWORD style, DWORD exStyle,
                         COLORREF background) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CFrame::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(103));
        wc.lpszClassName = L"KestrovaFrame";
        if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return false;
        }
        registered = true;
    }
    background_ = background;
    brush_.Reset(CreateSolidBrush(background));
    return CreateWindowExW(exStyle, L"KestrovaFrame", caption.c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, 100, 100, owner, nullptr, instance, this) != nullptr;
}

void CFrame::FitAndCentre(HWND owner) {
    FitToSizer();
    RECT area{};
    if (owner != nullptr && IsWindowVisible(owner)) {
        GetWindowRect(owner, &area);
    } else {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    const wxRect mine = GetPlacement();
    int x = area.left + (area.right - area.left - mine.w) / 2;
    int y = area.top + (area.bottom - area.top - mine.h) / 2;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RefreshLayout();
}

int CFrame::RunModal(HWND owner) {
    running_ = true;
    done_ = false;
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    MSG msg;
    while (!done_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT belongs to the outer loop: hand it back and end this one.
            PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 1);
            break;
        }
        if (hwnd_ == nullptr || !IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Re-enable the owner before this window goes, so that activation returns to it.
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
    }
    if (hwnd_ != nullptr) {
        ::DestroyWindow(hwnd_);
    }
    running_ = false;
    return result_;
}

void CFrame::EndModal(int result) {
    result_ = result;
    done_ = true;
}

LRESULT CALLBACK CFrame::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteToOwner<CFrame>(
        hwnd, message, wParam, lParam,
        [&](CFrame& self) { return self.HandleMessage(message, wParam, lParam); },
        [](CFrame& self) { self.done_ = true; });
}

LRESULT CFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush_.Get());
        return 1;
    }
    case kMsgPaintForChild:
        PaintShiftedForChild(hwnd_, reinterpret_cast<HWND>(wParam), reinterpret_cast<HDC>(lParam),
                             [this](HDC dc) {
                                 RECT client{};
                                 GetClientRect(hwnd_, &client);
                                 FillRect(dc, &client, brush_.Get());
                             });
        return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: {
        // A framed box answers for itself; other system controls (the language page's
        // texts and check box) get this window's background.
        if (message == WM_CTLCOLORSTATIC) {
            const LRESULT reflected = SendMessageW(reinterpret_cast<HWND>(lParam),
                                                   kMsgReflectedCtlColorStatic, wParam, lParam);
            if (reflected != 0) {
                return reflected;
            }
        }
        SetBkColor(reinterpret_cast<HDC>(wParam), background_);
        return reinterpret_cast<LRESULT>(brush_.Get());
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const wxSize min = GetMinSize();
        if (min.w > 0) {
            info->ptMinTrackSize.x = min.w;
        }
        if (min.h > 0) {
            info->ptMinTrackSize.y = min.h;
        }
        return 0;
    }
    case WM_SIZE:
        RefreshLayout();
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr) {
            OnNotify(*header);
        }
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
            OnCommand(LOWORD(wParam));
        }
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}
