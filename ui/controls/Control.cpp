#include "ui/controls/Control.h"

#include "ui/GdiHandles.h"

#include <windowsx.h>

#include <set>
#include <string>

void PaintUnderWindow(HWND self, HDC dc) {
    const HWND parent = GetParent(self);
    if (SendMessageW(parent, kMsgPaintForChild, reinterpret_cast<WPARAM>(self),
                     reinterpret_cast<LPARAM>(dc)) == 0) {
        // A parent that does not speak the protocol (a system dialog) gets its
        // usual face colour.
        RECT client{};
        GetClientRect(self, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    }

    // Then every visible sibling below this window that overlaps it, from the bottom
    // of the z-order upwards (GW_HWNDPREV: the next window up), so that the upper
    // ones cover the lower ones as they do on screen.
    RECT mine{};
    GetWindowRect(self, &mine);
    for (HWND sibling = GetWindow(self, GW_HWNDLAST); sibling != nullptr && sibling != self;
         sibling = GetWindow(sibling, GW_HWNDPREV)) {
        RECT theirs{};
        RECT overlap{};
        if (!IsWindowVisible(sibling) || !GetWindowRect(sibling, &theirs) ||
            !IntersectRect(&overlap, &mine, &theirs)) {
            continue;
        }
        SendMessageW(sibling, kMsgPaintForChild, reinterpret_cast<WPARAM>(self),
                     reinterpret_cast<LPARAM>(dc));
    }
}

void DrawBitmapStretched(HDC dc, HBITMAP bitmap, const RECT& rect, COLORREF transparent) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) {
        return;
    }
    ScopedMemoryDC source(dc);
    ScopedSelect select(source.Get(), bitmap);
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    if (transparent == kNoColour) {
        const bool sameSize = w == info.bmWidth && h == info.bmHeight;
        if (sameSize) {
            BitBlt(dc, rect.left, rect.top, w, h, source.Get(), 0, 0, SRCCOPY);
        } else {
            POINT brushOrigin{};
            GetBrushOrgEx(dc, &brushOrigin);
            const int mode = SetStretchBltMode(dc, HALFTONE);
            SetBrushOrgEx(dc, brushOrigin.x, brushOrigin.y, nullptr);  // HALFTONE resets it
            StretchBlt(dc, rect.left, rect.top, w, h, source.Get(), 0, 0, info.bmWidth,
                       info.bmHeight, SRCCOPY);
            SetStretchBltMode(dc, mode);
        }
    } else {
        TransparentBlt(dc, rect.left, rect.top, w, h, source.Get(), 0, 0, info.bmWidth,
                       info.bmHeight, transparent);
    }
}

CControl::~CControl() {
    if (hwnd_ != nullptr) {
        // The window must not call back into an object that is going away.
        const HWND hwnd = hwnd_;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        Detach();
        ::DestroyWindow(hwnd);
    }
}

bool CControl::Create(HWND parent, int id, DWORD style, DWORD exStyle) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static std::set<std::wstring> registered;
    const wchar_t* name = ClassName();
    if (registered.count(name) == 0) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &CControl::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = name;
        if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return false;
        }
        registered.insert(name);
    }
    const HWND hwnd =
        CreateWindowExW(exStyle, name, L"", style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return hwnd != nullptr;
}

void CPressTracker::Drop(HWND hwnd) {
    if (captured_) {
        captured_ = false;
        if (GetCapture() == hwnd) {
            ReleaseCapture();
        }
    }
}

bool CPressTracker::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                           bool* clicked) {
    *clicked = false;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!captured_) {
            SetCapture(hwnd);
            captured_ = true;
        }
        return true;
    case WM_LBUTTONUP:
        if (captured_) {
            Drop(hwnd);
            const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT client{};
            GetClientRect(hwnd, &client);
            *clicked = PtInRect(&client, pt) != FALSE;
        }
        return true;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            captured_ = false;
        }
        return true;
    case WM_ENABLE:
    case WM_SHOWWINDOW:
        if (wParam == FALSE) {
            Drop(hwnd);  // a disabled or hidden window would keep the mouse to itself
        }
        return false;
    case WM_DESTROY:
        Drop(hwnd);
        return false;
    default:
        return false;
    }
}

int CControl::GetId() const { return hwnd_ != nullptr ? GetDlgCtrlID(hwnd_) : 0; }

LRESULT CALLBACK CControl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return RouteToOwner<CControl>(
        hwnd, message, wParam, lParam,
        [&](CControl& self) { return self.HandleMessage(message, wParam, lParam); },
        [](CControl&) {});
}

LRESULT CControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        PaintBuffered();
        return 0;
    case WM_PRINTCLIENT:
        PaintAll(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;  // painting covers everything
    case WM_MOVE:
        if (transparent_) {
            // What lies under the control has changed.
            RedrawWindow(hwnd_, nullptr, nullptr,
                         RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        break;
    case WM_SIZE:
        RefreshLayout();
        break;
    case kMsgPaintForChild:
        PaintShiftedForChild(hwnd_, reinterpret_cast<HWND>(wParam), reinterpret_cast<HDC>(lParam),
                             [this](HDC dc) { PaintAll(dc); });
        return 1;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_PARENTNOTIFY:
        return SendMessageW(GetParent(hwnd_), message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void CControl::PaintBackground(HDC dc) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (!transparent_) {
        HBRUSH brush = brush_;
        if (brush == nullptr) {
            brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd_, GCLP_HBRBACKGROUND));
        }
        if (brush == nullptr) {
            brush = GetSysColorBrush(COLOR_WINDOW);
        }
        FillRect(dc, &client, brush);
        return;
    }
    PaintUnderWindow(hwnd_, dc);
}

void CControl::PaintAll(HDC dc) {
    PaintBackground(dc);
    RECT client{};
    GetClientRect(hwnd_, &client);
    ScopedSaveDC saved(dc);
    PaintContent(dc, client);
}

void CControl::PaintBuffered() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right > 0 && client.bottom > 0) {
        ScopedMemoryDC memory(dc);
        ScopedBitmap buffer(CreateCompatibleBitmap(dc, client.right, client.bottom));
        if (memory.Get() != nullptr && buffer.Get() != nullptr) {
            ScopedSelect select(memory.Get(), buffer.Get());
            PaintAll(memory.Get());
            BitBlt(dc, 0, 0, client.right, client.bottom, memory.Get(), 0, 0, SRCCOPY);
        }
    }
    EndPaint(hwnd_, &ps);
}

void CControl::Notify(UINT code) {
    NMHDR header{};
    header.hwndFrom = hwnd_;
    header.idFrom = static_cast<UINT_PTR>(GetId());
    header.code = code;
    SendMessageW(GetParent(hwnd_), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void CControl::Repaint() {
    if (hwnd_ != nullptr) {
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}
