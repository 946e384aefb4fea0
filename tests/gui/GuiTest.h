// Helpers of the GUI test program: a check reporter, mouse input sent through the
// controls' own message paths, steps that run inside a modal loop, pixels of a
// painted control, the registry value of the language, and the screenshot pause.
#pragma once

#include "ui/dialogs/Frame.h"
#include "ui/layout/WindowImpl_win.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Prints "ok - name" or "FAIL - name" and counts.
bool Check(bool ok, const std::string& name, const std::string& detail = "");
int FailureCount();
int PassCount();

std::string Narrow(const std::wstring& text);  // UTF-8, for messages

// A press at `down` and a release at `up`, in `hwnd`'s client coordinates.
void Click(HWND hwnd, POINT down, POINT up);
void ClickCentre(HWND hwnd);
// The pointer arriving over `hwnd` (WM_SETCURSOR) and leaving it (WM_MOUSELEAVE).
void HoverEnter(HWND hwnd);
void HoverLeave(HWND hwnd);

// Every window below `root`, depth first.
std::vector<HWND> AllDescendants(HWND root);

// The windows below `root` whose adapter is a T.
template <typename T> std::vector<T*> FindDescendants(HWND root) {
    std::vector<T*> found;
    for (HWND hwnd : AllDescendants(root)) {
        if (auto* t = dynamic_cast<T*>(wxWindowImpl::FromHwnd(hwnd))) {
            found.push_back(t);
        }
    }
    return found;
}

std::wstring WindowText(HWND hwnd);

// Runs `step` from the message loop that is running when it is dispatched, typically
// the modal loop of a window opened right after this call.
void RunLater(std::function<void()> step);
void CreateStepRunner();

// The client area of `hwnd` painted through WM_PRINTCLIENT into 24-bit pixels.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // rows top-down, 3 bytes a pixel
    COLORREF At(int x, int y) const;
    int Count(const std::function<bool(COLORREF)>& match) const;
};
Pixels PaintToPixels(HWND hwnd);

// The "LanguageId" value under the product's key.
enum class StoredKind { kAbsent, kDword, kOther };
StoredKind ReadStoredLanguage(uint32_t* value);
void WriteStoredLanguage(DWORD type, const void* data, DWORD size);
void DeleteStoredLanguage();

// Screenshot pause: prints "SHOT name|title" and waits, pumping messages, until the
// harness answers with a line on standard input. Without a harness it returns at once.
void EnableShotPauses();
void PauseForShot(const std::string& name, HWND window);

// A plain frame for checking controls on their own; records the notifications.
class TestFrame : public CFrame {
public:
    struct Note {
        UINT_PTR id;
        UINT code;
    };
    bool Create();
    std::vector<Note> notes;
    size_t CountNotes(UINT_PTR id, UINT code) const;

protected:
    void OnCommand(int) override {}
    void OnNotify(const NMHDR& header) override { notes.push_back({header.idFrom, header.code}); }
};
