#include "tests/gui/GuiTest.h"

#include <cstdio>
#include <deque>
#include <iostream>
#include <thread>

namespace {

int gPassed = 0;
int gFailed = 0;
HWND gStepWindow = nullptr;
std::deque<std::function<void()>> gSteps;
bool gShotPauses = false;
constexpr UINT kMsgRunStep = WM_APP + 20;
constexpr UINT kMsgStdinLine = WM_APP + 21;
DWORD gMainThread = 0;

constexpr wchar_t kKeyPath[] = L"Software\\Kestrova\\Kestrova Ondrel Edition";

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

LRESULT CALLBACK StepWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgRunStep && !gSteps.empty()) {
        std::function<void()> step = std::move(gSteps.front());
        gSteps.pop_front();
        try {
            step();
        } catch (...) {
            Check(false, "a scripted step threw");
        }
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

bool Check(bool ok, const std::string& name, const std::string& detail) {
    if (ok) {
        ++gPassed;
        std::printf("ok - %s\n", name.c_str());
    } else {
        ++gFailed;
        std::printf("FAIL - %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    std::fflush(stdout);
    return ok;
}

int FailureCount() { return gFailed; }

int PassCount() { return gPassed; }

std::string Narrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n,
                        nullptr, nullptr);
    return out;
}

std::vector<HWND> AllDescendants(HWND root) {
    std::vector<HWND> all;
    EnumChildWindows(root, &CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

void Click(HWND hwnd, POINT down, POINT up) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(static_cast<WORD>(down.x), static_cast<WORD>(down.y)));
    SendMessageW(hwnd, WM_LBUTTONUP, 0,
                 MAKELPARAM(static_cast<WORD>(up.x), static_cast<WORD>(up.y)));
}

void ClickCentre(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const POINT centre{r.right / 2, r.bottom / 2};
    Click(hwnd, centre, centre);
}

void HoverEnter(HWND hwnd) {
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void HoverLeave(HWND hwnd) { SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0); }

std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[1024];
    const int n = GetWindowTextW(hwnd, buffer, 1024);
    return std::wstring(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

void CreateStepRunner() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &StepWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestrovaTestSteps";
    RegisterClassW(&wc);
    gStepWindow = CreateWindowW(L"KestrovaTestSteps", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
}

void RunLater(std::function<void()> step) {
    gSteps.push_back(std::move(step));
    PostMessageW(gStepWindow, kMsgRunStep, 0, 0);
}

COLORREF Pixels::At(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return RGB(bgr[i + 2], bgr[i + 1], bgr[i]);
}

int Pixels::Count(const std::function<bool(COLORREF)>& match) const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            n += match(At(x, y)) ? 1 : 0;
        }
    }
    return n;
}

Pixels PaintToPixels(HWND hwnd) {
    Pixels pixels;
    RECT r{};
    GetClientRect(hwnd, &r);
    pixels.width = r.right;
    pixels.height = r.bottom;
    if (r.right <= 0 || r.bottom <= 0) {
        return pixels;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = r.right;
    bi.bmiHeader.biHeight = -r.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    const size_t stride = (static_cast<size_t>(r.right) * 3 + 3) & ~static_cast<size_t>(3);
    pixels.bgr.resize(static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom) * 3);
    for (int y = 0; y < r.bottom; ++y) {
        const auto* row = static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * stride;
        std::copy(row, row + static_cast<size_t>(r.right) * 3,
                  pixels.bgr.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<size_t>(y) *
                                                  static_cast<size_t>(r.right) * 3));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

StoredKind ReadStoredLanguage(uint32_t* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return StoredKind::kAbsent;
    }
    BYTE data[64] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    const LONG status = RegQueryValueExW(key, L"LanguageId", nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return StoredKind::kAbsent;
    }
    if (type == REG_DWORD && size == 4) {
        *value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                 static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        return StoredKind::kDword;
    }
    return StoredKind::kOther;
}

void WriteStoredLanguage(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"LanguageId", 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
}

void DeleteStoredLanguage() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"LanguageId");
        RegCloseKey(key);
    }
}

void EnableShotPauses() {
    gShotPauses = true;
    gMainThread = GetCurrentThreadId();
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            PostThreadMessageW(gMainThread, kMsgStdinLine, 0, 0);
        }
        PostThreadMessageW(gMainThread, kMsgStdinLine, 1, 0);
    }).detach();
}

void PauseForShot(const std::string& name, HWND window) {
    if (!gShotPauses) {
        return;
    }
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    std::printf("SHOT %s|%s\n", name.c_str(), Narrow(WindowText(window)).c_str());
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kMsgStdinLine) {
            if (msg.wParam == 1) {
                gShotPauses = false;  // the harness went away
            }
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool TestFrame::Create() {
    if (!CreateFrame(nullptr, L"Controls", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                     RGB(255, 255, 255))) {
        return false;
    }
    SetWindowPos(hwnd_, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
    return true;
}

size_t TestFrame::CountNotes(UINT_PTR id, UINT code) const {
    size_t n = 0;
    for (const Note& note : notes) {
        n += note.id == id && note.code == code ? 1 : 0;
    }
    return n;
}
