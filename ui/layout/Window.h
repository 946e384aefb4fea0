// The layout engine's view of a window: best, minimum and maximum size, the sizer
// attached to it and the sizer that contains it.
//
// This half is portable: it holds the sizes and the placement rules, and reaches the
// real window only through the pure virtual functions below. `wxWindowImpl`
// (WindowImpl_win.h) implements them for a Win32 window; tests implement them with
// plain numbers.
//
// Ownership: a window owns its attached sizer (replacing it deletes the old one) and
// borrows its parent adapter and the sizer that contains it. Destroying a window
// detaches it from the sizer that contains it. All calls happen on the window's
// thread; nothing here throws except std::bad_alloc.
#pragma once

#include <memory>

class wxSizer;

// Root of the engine's classes.
class wxObject {
public:
    virtual ~wxObject() = default;
};

struct wxSize {
    int w = 0;
    int h = 0;
};

struct wxRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Flags of wxWindow::PlaceWindow.
constexpr int kPlaceAutoWidth = 0x1;      // w == -1 takes the best width
constexpr int kPlaceAutoHeight = 0x2;     // h == -1 takes the best height
constexpr int kPlaceAllowMinusOne = 0x4;  // x or y == -1 is a real coordinate
constexpr int kPlaceForce = 0x10;         // move even when nothing changes

class wxWindow : public wxObject {
public:
    wxWindow();
    ~wxWindow() override;
    wxWindow(const wxWindow&) = delete;
    wxWindow& operator=(const wxWindow&) = delete;

    // The window's rectangle: position relative to the parent's client area for a
    // child window, on the screen otherwise; size of the whole window.
    virtual wxRect GetPlacement() const = 0;
    virtual wxSize GetClientSize() const = 0;
    virtual bool IsChild() const = 0;
    virtual bool IsShown() const = 0;
    virtual void Show(bool show) = 0;
    virtual void DestroyWindow() = 0;
    // Moves the window; `repaint` is true when it is visible.
    virtual void MoveTo(const wxRect& rect, bool repaint) = 0;
    // The size a window of this class wants for its content, measured afresh.
    virtual wxSize ComputeBestSize() const = 0;
    // Height of the caption font's text; only a framed box has one.
    virtual int GetCaptionHeight() const { return 0; }

    wxSize GetNonClientSize() const;

    // With an attached sizer: its minimum plus the non-client size. Otherwise the
    // class's own best size, measured once and kept until InvalidateBestSize.
    wxSize GetBestSize();
    // Forgets the cached best size of this window and of every ancestor, whose
    // sizers measured it.
    void InvalidateBestSize();

    void PlaceWindow(int x, int y, int w, int h, int flags);
    // Sizes the window to its attached sizer's minimum and raises the window's own
    // minimum size to the result.
    void FitToSizer();
    // Lays the attached sizer out over the whole client area, after a content change.
    void RefreshLayout();

    void SetSizer(std::unique_ptr<wxSizer> sizer);
    wxSizer* GetSizer() const { return sizer_.get(); }
    void SetContainingSizer(wxSizer* sizer) { containingSizer_ = sizer; }
    wxSizer* GetContainingSizer() const { return containingSizer_; }

    void SetParentAdapter(wxWindow* parent) { parent_ = parent; }
    wxWindow* GetParentAdapter() const { return parent_; }

    // -1 in a dimension means "not set".
    void SetMinSize(int w, int h) { minSize_ = {w, h}; }
    wxSize GetMinSize() const { return minSize_; }
    void SetMaxSize(int w, int h) { maxSize_ = {w, h}; }
    wxSize GetMaxSize() const { return maxSize_; }

protected:
    // Drops the links in both directions before the platform window goes away.
    void DetachFromLayout();

private:
    wxWindow* parent_ = nullptr;
    wxSize minSize_{-1, -1};
    wxSize maxSize_{-1, -1};
    wxSize bestSize_{-1, -1};
    std::unique_ptr<wxSizer> sizer_;
    wxSizer* containingSizer_ = nullptr;
};
