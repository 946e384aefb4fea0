// Base of the owner-drawn child controls: window class, message dispatch, double
// buffered painting and the transparent-background protocol.
//
// Transparency: a transparent control paints its background by asking its parent,
// then each visible sibling below it that overlaps it, to paint themselves into the
// control's device context (message kMsgPaintForChild). Every control and frame of the
// program answers that message.
//
// Ownership: the C++ object owns its window. Destroying the object destroys the
// window; a window destroyed first (with its parent) just leaves the object empty.
// Window thread only; no exception leaves a window procedure.
#pragma once

#include "ui/layout/WindowImpl_win.h"

#include <windows.h>

// wParam: the child window to paint for; lParam: the child's device context.
constexpr UINT kMsgPaintForChild = WM_APP + 1;
// Sent to a framed box by its parent instead of WM_CTLCOLORSTATIC (OCM_CTLCOLORSTATIC).
constexpr UINT kMsgReflectedCtlColorStatic = 0x2000 + WM_CTLCOLORSTATIC;

// WM_NOTIFY codes the controls send with their id in idFrom and wParam.
constexpr UINT kNotifyClick = static_cast<UINT>(-2);  // NM_CLICK
constexpr UINT kNotifyHoverEnter = static_cast<UINT>(-80);
constexpr UINT kNotifyHoverLeave = static_cast<UINT>(-81);

constexpr COLORREF kNoColour = CLR_INVALID;  // "no transparent colour" / "system default"

// The transparent-background protocol, shared by the controls and the framed box.
// Paints what lies under `self` into `dc` (in `self`'s client coordinates).
void PaintUnderWindow(HWND self, HDC dc);
// Shifts `dc` (the context of `child`) so that `self`'s client coordinates land
// right, calls `paint(dc)`, and restores the origins.
template <typename Paint> void PaintShiftedForChild(HWND self, HWND child, HDC dc, Paint paint) {
    POINT origin{0, 0};
    MapWindowPoints(child, self, &origin, 1);
    POINT viewport{};
    GetViewportOrgEx(dc, &viewport);
    POINT brush{};
    GetBrushOrgEx(dc, &brush);
    SetViewportOrgEx(dc, viewport.x - origin.x, viewport.y - origin.y, nullptr);
    SetBrushOrgEx(dc, brush.x - origin.x, brush.y - origin.y, nullptr);
    paint(dc);
    SetViewportOrgEx(dc, viewport.x, viewport.y, nullptr);
    SetBrushOrgEx(dc, brush.x, brush.y, nullptr);
}

// Draws `bitmap` stretched over `rect`: copied when `transparent` is kNoColour, else
// with that colour left out.
void DrawBitmapStretched(HDC dc, HBITMAP bitmap, const RECT& rect, COLORREF transparent);

// A press of the left button that counts as a click when it is released inside
// the control. The control keeps the mouse between the two; the press is lost
// when another window takes the mouse (a menu, a modal window, a task switch), so
// a later release is no click, and the mouse is given back when the control is
// disabled, hidden or destroyed.
class CPressTracker {
public:
    // Looks at every message of the control. True when it was a button or capture
    // message, which the control then answers with 0; `clicked` tells whether it
    // completed a click.
    bool Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* clicked);

private:
    void Drop(HWND hwnd);

    bool captured_ = false;
};

class CControl : public wxWindowImpl {
public:
    CControl() = default;
    ~CControl() override;

    bool Create(HWND parent, int id, DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                DWORD exStyle = 0);

    void SetTransparent(bool transparent) { transparent_ = transparent; }
    // Not owned; used when the control is not transparent.
    void SetBackgroundBrush(HBRUSH brush) { brush_ = brush; }
    int GetId() const;

protected:
    virtual const wchar_t* ClassName() const = 0;
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PaintContent(HDC, const RECT&) {}

    void PaintBackground(HDC dc);
    void PaintAll(HDC dc);
    void Notify(UINT code);
    void Repaint();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void PaintBuffered();

    bool transparent_ = true;
    HBRUSH brush_ = nullptr;
};
