// A sizer that stacks its items in one direction and shares the free space along it
// by the items' proportions; across, each item is aligned or expanded.
#pragma once

#include "ui/layout/Sizer.h"

constexpr int kHorizontal = 4;
constexpr int kVertical = 8;

class wxBoxSizer : public wxSizer {
public:
    explicit wxBoxSizer(int orientation) : orientation_(orientation) {}

    void ArrangeItems() override;
    wxSize ComputeMinimum() override;

    int GetOrientation() const { return orientation_; }

protected:
    int orientation_;
    int stretchable_ = 0;  // sum of the shown items' proportions
    int minWidth_ = 0;
    int minHeight_ = 0;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
};

// A box sizer framed by a group box window. The frame takes the caption font's text
// height H on the left, right and bottom and H * 4 / 3 on top.
class wxStaticBoxSizer : public wxBoxSizer {
public:
    // `box` is borrowed; it must outlive the sizer or be detached first.
    wxStaticBoxSizer(wxWindow* box, int orientation);

    void ArrangeItems() override;
    wxSize ComputeMinimum() override;
    void Show(bool show) override;

    wxWindow* GetStaticBox() const { return box_; }

private:
    wxWindow* box_;
};
