#include "ui/layout/Window.h"

#include "ui/layout/Sizer.h"

#include <algorithm>

wxWindow::wxWindow() = default;

wxWindow::~wxWindow() { DetachFromLayout(); }

void wxWindow::DetachFromLayout() {
    // A sizer that still held this window would later place a dead window.
    if (containingSizer_ != nullptr) {
        containingSizer_->Detach(this);
        containingSizer_ = nullptr;
    }
    sizer_.reset();
}

wxSize wxWindow::GetNonClientSize() const {
    const wxRect outer = GetPlacement();
    const wxSize client = GetClientSize();
    return {outer.w - client.w, outer.h - client.h};
}

wxSize wxWindow::GetBestSize() {
    if (sizer_) {
        // Not cached: items come and go, and the sizer measures its windows through
        // their own caches anyway.
        const wxSize min = sizer_->GetMinimum();
        const wxSize nc = GetNonClientSize();
        return {min.w + nc.w, min.h + nc.h};
    }
    if (bestSize_.w == -1 && bestSize_.h == -1) {
        bestSize_ = ComputeBestSize();
    }
    return bestSize_;
}

void wxWindow::InvalidateBestSize() {
    for (wxWindow* w = this; w != nullptr; w = w->parent_) {
        w->bestSize_ = {-1, -1};
    }
}

void wxWindow::PlaceWindow(int x, int y, int w, int h, int flags) {
    const wxRect current = GetPlacement();
    if ((flags & kPlaceAllowMinusOne) == 0) {
        if (x == -1) {
            x = current.x;
        }
        if (y == -1) {
            y = current.y;
        }
    }
    if (w == -1) {
        w = (flags & kPlaceAutoWidth) != 0 ? GetBestSize().w : current.w;
    }
    if (h == -1) {
        h = (flags & kPlaceAutoHeight) != 0 ? GetBestSize().h : current.h;
    }
    const bool same = x == current.x && y == current.y && w == current.w && h == current.h;
    if (same && (flags & kPlaceForce) == 0) {
        return;
    }
    MoveTo({x, y, w, h}, IsShown());
}

void wxWindow::FitToSizer() {
    if (!sizer_) {
        return;
    }
    const wxSize min = sizer_->GetMinimum();
    const wxSize nc = GetNonClientSize();
    int w = min.w + nc.w;
    int h = min.h + nc.h;
    if (!IsChild()) {
        if (maxSize_.w != -1) {
            w = std::min(w, maxSize_.w);
        }
        if (maxSize_.h != -1) {
            h = std::min(h, maxSize_.h);
        }
    }
    PlaceWindow(-1, -1, w, h, 0);
    minSize_.w = std::max(minSize_.w, w);
    minSize_.h = std::max(minSize_.h, h);
}

void wxWindow::RefreshLayout() {
    if (!sizer_) {
        return;
    }
    const wxSize client = GetClientSize();
    sizer_->ComputeMinimum();
    sizer_->SetBounds(0, 0, client.w, client.h);
}

void wxWindow::SetSizer(std::unique_ptr<wxSizer> sizer) { sizer_ = std::move(sizer); }
