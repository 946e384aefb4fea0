#include "ui/layout/SizerItem.h"

#include "ui/layout/Sizer.h"

wxSizerItem::wxSizerItem(int kind, int proportion, int flags, int border)
    : kind_(kind), proportion_(proportion), border_(border), flags_(flags) {}

wxSizerItem::~wxSizerItem() {
    if (window_ != nullptr && window_->GetContainingSizer() != nullptr) {
        window_->SetContainingSizer(nullptr);
    }
}

std::unique_ptr<wxSizerItem> wxSizerItem::ForWindow(wxWindow* window, int proportion, int flags,
                                                    int border) {
    std::unique_ptr<wxSizerItem> item(new wxSizerItem(kWindow, proportion, flags, border));
    item->window_ = window;
    const wxRect r = window->GetPlacement();
    item->minSize_ = {r.w, r.h};
    item->SetRatioFrom(r.w, r.h);
    if ((flags & kFixedMinimum) != 0) {
        window->SetMinSize(r.w, r.h);
    }
    return item;
}

std::unique_ptr<wxSizerItem> wxSizerItem::ForSizer(std::unique_ptr<wxSizer> sizer, int proportion,
                                                   int flags, int border) {
    std::unique_ptr<wxSizerItem> item(new wxSizerItem(kSizer, proportion, flags, border));
    item->sizer_ = std::move(sizer);
    return item;
}

std::unique_ptr<wxSizerItem> wxSizerItem::ForSpacer(int width, int height, int proportion) {
    std::unique_ptr<wxSizerItem> item(new wxSizerItem(kSpacer, proportion, 0, 0));
    item->spacer_ = std::make_unique<Spacer>();
    item->spacer_->width = width;
    item->spacer_->height = height;
    item->minSize_ = {width, height};
    item->SetRatioFrom(width, height);
    return item;
}

std::unique_ptr<wxSizer> wxSizerItem::ReleaseSizer() {
    kind_ = kNone;
    return std::move(sizer_);
}

void wxSizerItem::SetRatioFrom(int w, int h) {
    ratio_ = (w != 0 && h != 0) ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
}

wxSize wxSizerItem::ComputeMinimum() {
    switch (kind_) {
    case kSizer:
        minSize_ = sizer_->GetMinimum();
        if ((flags_ & kShaped) != 0 && ratio_ == 0.0f) {
            SetRatioFrom(minSize_.w, minSize_.h);
        }
        break;
    case kWindow: {
        const wxSize min = window_->GetMinSize();
        if (min.w == -1 || min.h == -1) {
            const wxSize best = window_->GetBestSize();
            minSize_ = {min.w == -1 ? best.w : min.w, min.h == -1 ? best.h : min.h};
        } else {
            minSize_ = min;
        }
        break;
    }
    case kSpacer:
        minSize_ = {spacer_->width, spacer_->height};
        break;
    default:
        break;
    }
    return GetMinSizeWithBorder();
}

wxSize wxSizerItem::GetMinSizeWithBorder() const {
    wxSize s = minSize_;
    if ((flags_ & kBorderLeft) != 0) {
        s.w += border_;
    }
    if ((flags_ & kBorderRight) != 0) {
        s.w += border_;
    }
    if ((flags_ & kBorderTop) != 0) {
        s.h += border_;
    }
    if ((flags_ & kBorderBottom) != 0) {
        s.h += border_;
    }
    return s;
}

bool wxSizerItem::IsItemShown() const {
    switch (kind_) {
    case kWindow:
        return window_->IsShown();
    case kSizer:
        return sizer_->IsShown();
    case kSpacer:
        return spacer_->shown;
    default:
        return false;
    }
}

void wxSizerItem::Show(bool show) {
    switch (kind_) {
    case kWindow:
        window_->Show(show);
        break;
    case kSizer:
        sizer_->Show(show);
        break;
    case kSpacer:
        spacer_->shown = show;
        break;
    default:
        break;
    }
}

void wxSizerItem::SetMinSize(int w, int h) {
    switch (kind_) {
    case kWindow:
        window_->SetMinSize(w, h);
        break;
    case kSizer:
        sizer_->SetMinSize(w, h);
        break;
    case kSpacer:
        spacer_->width = w;
        spacer_->height = h;
        break;
    default:
        break;
    }
    minSize_ = {w, h};
}

void wxSizerItem::SetBounds(int x, int y, int w, int h) {
    if ((flags_ & kShaped) != 0 && ratio_ > 0.0f) {
        const int rw = static_cast<int>(static_cast<float>(h) * ratio_);
        if (w < rw) {
            const int rh = static_cast<int>(static_cast<float>(w) / ratio_);
            if ((flags_ & kAlignCentreVertical) != 0) {
                y += (h - rh) / 2;
            } else if ((flags_ & kAlignBottom) != 0) {
                y += h - rh;
            }
            h = rh;
        } else if (rw < w) {
            if ((flags_ & kAlignCentreHorizontal) != 0) {
                x += (w - rw) / 2;
            } else if ((flags_ & kAlignRight) != 0) {
                x += w - rw;
            }
            w = rw;
        }
    }

    posX_ = x;
    posY_ = y;
    if ((flags_ & kBorderLeft) != 0) {
        x += border_;
        w -= border_;
    }
    if ((flags_ & kBorderRight) != 0) {
        w -= border_;
    }
    if ((flags_ & kBorderTop) != 0) {
        y += border_;
        h -= border_;
    }
    if ((flags_ & kBorderBottom) != 0) {
        h -= border_;
    }
    rect_ = {x, y, w, h};

    switch (kind_) {
    case kWindow:
        window_->PlaceWindow(x, y, w, h, kPlaceAllowMinusOne);
        break;
    case kSizer:
        sizer_->SetBounds(x, y, w, h);
        break;
    case kSpacer:
        // The placed size lives in rect_ only: writing it back into the spacer would
        // make it the spacer's minimum, and a stretched spacer would never let its
        // window shrink again.
        break;
    default:
        break;
    }
}
