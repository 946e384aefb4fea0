#include "ui/layout/Sizer.h"

#include <algorithm>

wxSizer::~wxSizer() {
    // Items clear their windows' back-references as they go.
    items_.clear();
}

wxSizerItem* wxSizer::Add(wxWindow* window, int proportion, int flags, int border) {
    return Insert(items_.size(), wxSizerItem::ForWindow(window, proportion, flags, border));
}

wxSizerItem* wxSizer::Add(std::unique_ptr<wxSizer> sizer, int proportion, int flags, int border) {
    return Insert(items_.size(),
                  wxSizerItem::ForSizer(std::move(sizer), proportion, flags, border));
}

wxSizerItem* wxSizer::AddSpacer(int width, int height, int proportion) {
    return Insert(items_.size(), wxSizerItem::ForSpacer(width, height, proportion));
}

wxSizerItem* wxSizer::Insert(size_t index, std::unique_ptr<wxSizerItem> item) {
    if (item->GetKind() == wxSizerItem::kWindow) {
        item->GetWindow()->SetContainingSizer(this);
    }
    index = std::min(index, items_.size());
    wxSizerItem* raw = item.get();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return raw;
}

std::unique_ptr<wxSizer> wxSizer::EraseItem(size_t index, bool keepSizer) {
    std::unique_ptr<wxSizer> kept;
    if (keepSizer) {
        kept = items_[index]->ReleaseSizer();
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return kept;
}

bool wxSizer::Remove(size_t index) {
    if (index >= items_.size()) {
        return false;
    }
    EraseItem(index, false);
    return true;
}

bool wxSizer::Remove(wxSizer* sizer) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->GetSizer() == sizer) {
            EraseItem(i, false);
            return true;
        }
    }
    return false;
}

bool wxSizer::Detach(size_t index, std::unique_ptr<wxSizer>* detached) {
    if (index >= items_.size()) {
        return false;
    }
    std::unique_ptr<wxSizer> sizer = EraseItem(index, true);
    if (detached != nullptr) {
        *detached = std::move(sizer);
    }
    return true;
}

std::unique_ptr<wxSizer> wxSizer::Detach(wxSizer* sizer) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->GetSizer() == sizer) {
            return EraseItem(i, true);
        }
    }
    return nullptr;
}

bool wxSizer::Detach(wxWindow* window) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->GetWindow() == window) {
            EraseItem(i, false);
            return true;
        }
    }
    return false;
}

void wxSizer::Clear(bool deleteWindows) {
    if (deleteWindows) {
        DeleteWindows();
    }
    items_.clear();
}

void wxSizer::DeleteWindows() {
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (item->GetKind() == wxSizerItem::kWindow) {
            wxWindow* window = item->GetWindow();
            // Destroying the window detaches it; keep the item as a placeholder so
            // that this loop's vector does not change under it.
            window->SetContainingSizer(nullptr);
            window->DestroyWindow();
        } else if (item->GetKind() == wxSizerItem::kSizer) {
            item->GetSizer()->DeleteWindows();
        }
    }
    items_.clear();
}

void wxSizer::RunLayout() {
    ComputeMinimum();
    ArrangeItems();
}

void wxSizer::Show(bool show) {
    shown_ = show;
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        item->Show(show);
    }
}

void wxSizer::SetMinSize(int w, int h) {
    minW_ = w;
    minH_ = h;
}

bool wxSizer::SetItemMinSize(size_t index, int w, int h) {
    if (index >= items_.size()) {
        return false;
    }
    items_[index]->SetMinSize(w, h);
    return true;
}

bool wxSizer::SetItemMinSize(wxSizer* sizer, int w, int h) {
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (item->GetKind() != wxSizerItem::kSizer) {
            continue;
        }
        if (item->GetSizer() == sizer) {
            item->SetMinSize(w, h);
            return true;
        }
        if (item->GetSizer()->SetItemMinSize(sizer, w, h)) {
            return true;
        }
    }
    return false;
}

bool wxSizer::SetItemMinSize(wxWindow* window, int w, int h) {
    for (const std::unique_ptr<wxSizerItem>& item : items_) {
        if (item->GetKind() == wxSizerItem::kWindow && item->GetWindow() == window) {
            item->SetMinSize(w, h);
            return true;
        }
        if (item->GetKind() == wxSizerItem::kSizer &&
            item->GetSizer()->SetItemMinSize(window, w, h)) {
            return true;
        }
    }
    return false;
}

wxSize wxSizer::GetMinimum() {
    const wxSize min = ComputeMinimum();
    return {std::max(min.w, minW_), std::max(min.h, minH_)};
}

void wxSizer::SetBounds(int x, int y, int w, int h) {
    x_ = x;
    y_ = y;
    w_ = w;
    h_ = h;
    ArrangeItems();
}
