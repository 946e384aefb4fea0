// One entry of a sizer: a window, a nested sizer or a fixed spacer, with its share of
// the free space, its borders and its alignment.
//
// Ownership: an item owns a nested sizer, its spacer record and its user data; it
// borrows a window. Items live inside a wxSizer, which owns them.
#pragma once

#include "ui/layout/Window.h"

#include <memory>

// Item flags (bit masks).
constexpr int kBorderLeft = 0x10;
constexpr int kBorderRight = 0x20;
constexpr int kBorderTop = 0x40;
constexpr int kBorderBottom = 0x80;
constexpr int kBorderAll = 0xF0;
constexpr int kAlignCentre = 0x1;  // centre across the sizer's direction
constexpr int kAlignCentreHorizontal = 0x100;
constexpr int kAlignRight = 0x200;
constexpr int kAlignBottom = 0x400;
constexpr int kAlignCentreVertical = 0x800;
constexpr int kExpand = 0x2000;
constexpr int kShaped = 0x4000;
constexpr int kFixedMinimum = 0x8000;

class wxSizerItem : public wxObject {
public:
    enum Kind { kNone = 0, kWindow = 1, kSizer = 2, kSpacer = 3 };

    // The item's minimum size is the window's current size, and so is its ratio.
    // With kFixedMinimum the current size also becomes the window's minimum size.
    static std::unique_ptr<wxSizerItem> ForWindow(wxWindow* window, int proportion, int flags,
                                                  int border);
    // The ratio of a shaped sizer item is taken from the sizer's first minimum.
    static std::unique_ptr<wxSizerItem> ForSizer(std::unique_ptr<wxSizer> sizer, int proportion,
                                                 int flags, int border);
    static std::unique_ptr<wxSizerItem> ForSpacer(int width, int height, int proportion);

    ~wxSizerItem() override;

    int GetKind() const { return kind_; }
    wxWindow* GetWindow() const { return window_; }
    wxSizer* GetSizer() const { return sizer_.get(); }
    // Gives up the nested sizer without deleting it (detaching keeps the sizer alive).
    std::unique_ptr<wxSizer> ReleaseSizer();

    // Updates the minimum size from the target and returns it with the borders.
    wxSize ComputeMinimum();
    wxSize GetMinSize() const { return minSize_; }
    wxSize GetMinSizeWithBorder() const;
    bool IsItemShown() const;
    void Show(bool show);
    void SetBounds(int x, int y, int w, int h);
    // Sets what the item's minimum comes from: the spacer's size, the nested
    // sizer's minimum size or the window's minimum size.
    void SetMinSize(int w, int h);

    int GetProportion() const { return proportion_; }
    int GetFlags() const { return flags_; }
    int GetBorder() const { return border_; }
    float GetRatio() const { return ratio_; }
    // Where SetBounds last put the item, before and after the borders.
    int GetPositionX() const { return posX_; }
    int GetPositionY() const { return posY_; }
    wxRect GetRect() const { return rect_; }

    void SetUserData(std::unique_ptr<wxObject> data) { userData_ = std::move(data); }
    wxObject* GetUserData() const { return userData_.get(); }

private:
    struct Spacer {
        int width = 0;
        int height = 0;
        bool shown = true;
    };

    wxSizerItem(int kind, int proportion, int flags, int border);
    void SetRatioFrom(int w, int h);

    int kind_ = kNone;
    wxWindow* window_ = nullptr;
    std::unique_ptr<wxSizer> sizer_;
    std::unique_ptr<Spacer> spacer_;
    int posX_ = 0;
    int posY_ = 0;
    wxSize minSize_;
    int proportion_ = 0;
    int border_ = 0;
    int flags_ = 0;
    wxRect rect_;
    float ratio_ = 0.0f;  // 0 until known: a sizer's minimum is measured later
    std::unique_ptr<wxObject> userData_;
};
