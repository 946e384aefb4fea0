// Base of the program's top-level windows: a frame that paints its background, takes
// part in the transparent-background protocol of its controls, lays its sizer out on
// every resize and can run its own modal loop over an owner.
//
// Ownership: the object owns its window; the window is destroyed when the modal loop
// ends or with the object. Window thread only; no exception leaves the window procedure.
#pragma once

#include "ui/GdiHandles.h"
#include "ui/layout/WindowImpl_win.h"

#include <string>

class CFrame : public wxWindowImpl {
public:
    CFrame() = default;
    ~CFrame() override;

    wxSize ComputeBestSize() const override { return {0, 0}; }

    // Shows the window centred over `owner`, disables the owner and dispatches
    // messages until EndModal; returns its result. The window is destroyed on return.
    int RunModal(HWND owner);
    void EndModal(int result);
    bool IsModalRunning() const { return running_; }

    COLORREF GetBackgroundColour() const { return background_; }
    HBRUSH GetBackgroundBrush() const { return brush_.Get(); }

protected:
    bool CreateFrame(HWND owner, const std::wstring& caption, DWORD style, DWORD exStyle,
                     COLORREF background);
    // Sizes the window to its sizer's minimum, which also becomes its minimum size.
    void FitAndCentre(HWND owner);

    // Button ids 1 (IDOK) and 2 (IDCANCEL) arrive here from clicks, Enter and Escape.
    virtual void OnCommand(int id) = 0;
    virtual void OnNotify(const NMHDR& header) { (void)header; }
    // The caption's close box: Cancel unless a subclass says otherwise.
    virtual void OnClose() { OnCommand(IDCANCEL); }
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    COLORREF background_ = RGB(255, 255, 255);
    ScopedBrush brush_;
    bool running_ = false;
    bool done_ = false;
    int result_ = 0;
};
