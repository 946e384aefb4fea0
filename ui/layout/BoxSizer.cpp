#include "ui/layout/BoxSizer.h"

#include <algorithm>

namespace {

int Along(const wxSize& s, int orientation) { return orientation == kHorizontal ? s.w : s.h; }

int Across(const wxSize& s, int orientation) { return orientation == kHorizontal ? s.h : s.w; }

}  // namespace

wxSize wxBoxSizer::ComputeMinimum() {
    if (items_.empty()) {
        return {10, 10};
    }

    stretchable_ = 0;
    minWidth_ = 0;
    minHeight_ = 0;
    fixedWidth_ = 0;
    fixedHeight_ = 0;
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (item->IsItemShown()) {
            item->ComputeMinimum();
            stretchable_ += item->GetProportion();
        }
    }

    // The smallest extent that gives every stretchable item at least its minimum
    // when the extent is shared out by proportion (rounded up per item).
    int maxMin = 0;
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        const int p = item->GetProportion();
        if (!item->IsItemShown() || p <= 0) {
            continue;
        }
        const int s = Along(item->GetMinSizeWithBorder(), orientation_);
        maxMin = std::max(maxMin, (s * stretchable_ + p - 1) / p);
    }

    int minAlong = 0;
    int minAcross = 0;
    int fixedAlong = 0;
    int fixedAcross = 0;
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (!item->IsItemShown()) {
            continue;
        }
        const wxSize size = item->GetMinSizeWithBorder();
        const int p = item->GetProportion();
        int along = Along(size, orientation_);
        const int across = Across(size, orientation_);
        if (p > 0) {
            along = p * maxMin / stretchable_;
        } else {
            fixedAlong += along;
            fixedAcross = std::max(fixedAcross, across);
        }
        minAlong += along;
        minAcross = std::max(minAcross, across);
    }

    if (orientation_ == kHorizontal) {
        minWidth_ = minAlong;
        minHeight_ = minAcross;
        fixedWidth_ = fixedAlong;
        fixedHeight_ = fixedAcross;
    } else {
        minWidth_ = minAcross;
        minHeight_ = minAlong;
        fixedWidth_ = fixedAcross;
        fixedHeight_ = fixedAlong;
    }
    return {minWidth_, minHeight_};
}

void wxBoxSizer::ArrangeItems() {
    if (items_.empty()) {
        return;
    }
    const bool horizontal = orientation_ == kHorizontal;
    int delta = 0;
    if (stretchable_ != 0) {
        delta = horizontal ? w_ - fixedWidth_ : h_ - fixedHeight_;
    }

    const int crossPos = horizontal ? y_ : x_;
    const int crossSize = horizontal ? h_ : w_;
    const int farFlag = horizontal ? kAlignBottom : kAlignRight;
    const int middleFlag =
        kAlignCentre | (horizontal ? kAlignCentreVertical : kAlignCentreHorizontal);

    int pos = horizontal ? x_ : y_;
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (!item->IsItemShown()) {
            continue;
        }
        const wxSize size = item->GetMinSizeWithBorder();
        const int p = item->GetProportion();
        // Truncated per item; the remainder is not handed out.
        const int extent = p > 0 ? delta * p / stretchable_ : Along(size, orientation_);

        int itemCrossPos = crossPos;
        int itemCrossSize = Across(size, orientation_);
        const int flags = item->GetFlags();
        if ((flags & (kExpand | kShaped)) != 0) {
            itemCrossSize = crossSize;
        } else if ((flags & farFlag) != 0) {
            itemCrossPos = crossPos + crossSize - itemCrossSize;
        } else if ((flags & middleFlag) != 0) {
            itemCrossPos = crossPos + (crossSize - itemCrossSize) / 2;
        }

        if (horizontal) {
            item->SetBounds(pos, itemCrossPos, extent, itemCrossSize);
        } else {
            item->SetBounds(itemCrossPos, pos, itemCrossSize, extent);
        }
        pos += extent;
    }
}

wxStaticBoxSizer::wxStaticBoxSizer(wxWindow* box, int orientation)
    : wxBoxSizer(orientation), box_(box) {}

wxSize wxStaticBoxSizer::ComputeMinimum() {
    const wxSize inner = wxBoxSizer::ComputeMinimum();
    const int h = box_->GetCaptionHeight();
    return {inner.w + 2 * h, inner.h + h * 4 / 3 + h};
}

void wxStaticBoxSizer::ArrangeItems() {
    const int h = box_->GetCaptionHeight();
    box_->PlaceWindow(x_, y_, w_, h_, kPlaceAllowMinusOne);

    const wxRect outer = GetBounds();
    x_ += h;
    y_ += h * 4 / 3;
    w_ -= 2 * h;
    h_ -= h * 4 / 3 + h;
    wxBoxSizer::ArrangeItems();
    x_ = outer.x;
    y_ = outer.y;
    w_ = outer.w;
    h_ = outer.h;
}

void wxStaticBoxSizer::Show(bool show) {
    box_->Show(show);
    wxBoxSizer::Show(show);
}
