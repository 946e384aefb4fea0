// A sizer arranges its items inside a rectangle: it computes a minimum size bottom-up
// (ComputeMinimum) and hands out its rectangle top-down (ArrangeItems).
//
// Ownership: a sizer owns its items; the items own nested sizers and borrow windows.
// Removing an item deletes a nested sizer; detaching keeps both the sizer and the
// window alive. Either way a window stops pointing at the sizer that held it.
#pragma once

#include "ui/layout/SizerItem.h"
#include "ui/layout/Window.h"

#include <cstddef>
#include <memory>
#include <vector>

class wxSizer : public wxObject {
public:
    wxSizer() = default;
    ~wxSizer() override;
    wxSizer(const wxSizer&) = delete;
    wxSizer& operator=(const wxSizer&) = delete;

    // Appending items. The pointer returned stays valid while the item is in the sizer.
    wxSizerItem* Add(wxWindow* window, int proportion = 0, int flags = 0, int border = 0);
    wxSizerItem* Add(std::unique_ptr<wxSizer> sizer, int proportion = 0, int flags = 0,
                     int border = 0);
    wxSizerItem* AddSpacer(int width, int height, int proportion = 0);

    // An index past the end appends.
    virtual wxSizerItem* Insert(size_t index, std::unique_ptr<wxSizerItem> item);
    virtual bool Remove(size_t index);
    virtual bool Remove(wxSizer* sizer);
    // Detaching a nested sizer hands it back to the caller: it is not deleted.
    virtual bool Detach(size_t index, std::unique_ptr<wxSizer>* detached = nullptr);
    virtual std::unique_ptr<wxSizer> Detach(wxSizer* sizer);
    virtual bool Detach(wxWindow* window);
    virtual void Clear(bool deleteWindows);
    virtual void DeleteWindows();
    virtual void ArrangeItems() = 0;
    virtual wxSize ComputeMinimum() = 0;
    virtual void RunLayout();
    virtual void Show(bool show);
    virtual void SetMinSize(int w, int h);
    virtual bool SetItemMinSize(size_t index, int w, int h);
    // These two search nested sizers too.
    virtual bool SetItemMinSize(wxSizer* sizer, int w, int h);
    virtual bool SetItemMinSize(wxWindow* window, int w, int h);

    // ComputeMinimum, raised to the sizer's own minimum size.
    wxSize GetMinimum();
    // Stores the rectangle and arranges the items inside it.
    void SetBounds(int x, int y, int w, int h);

    bool IsShown() const { return shown_; }
    wxRect GetBounds() const { return {x_, y_, w_, h_}; }
    size_t GetItemCount() const { return items_.size(); }
    wxSizerItem* GetItem(size_t index) const { return items_[index].get(); }

protected:
    int x_ = 0;
    int y_ = 0;
    int w_ = 0;
    int h_ = 0;
    int minW_ = 0;
    int minH_ = 0;
    std::vector<std::unique_ptr<wxSizerItem>> items_;
    bool shown_ = true;

private:
    // Deletes the item at `index`; `keepSizer` hands a nested sizer back instead.
    std::unique_ptr<wxSizer> EraseItem(size_t index, bool keepSizer);
};
