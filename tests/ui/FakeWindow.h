// A window for layout tests: plain numbers instead of a platform window.
#pragma once

#include "ui/layout/Window.h"

#include <vector>

class FakeWindow : public wxWindow {
public:
    // The window's best size is its starting size unless given.
    FakeWindow(int w, int h) : rect_{0, 0, w, h}, best_{w, h} {}
    FakeWindow(int w, int h, wxSize best) : rect_{0, 0, w, h}, best_(best) {}

    wxRect GetPlacement() const override { return rect_; }
    wxSize GetClientSize() const override { return {rect_.w - frame_.w, rect_.h - frame_.h}; }
    bool IsChild() const override { return child_; }
    bool IsShown() const override { return shown_; }
    void Show(bool show) override { shown_ = show; }
    void DestroyWindow() override { destroyed_ = true; }
    void MoveTo(const wxRect& rect, bool) override {
        rect_ = rect;
        moves_.push_back(rect);
    }
    wxSize ComputeBestSize() const override {
        ++measured_;
        return best_;
    }
    int GetCaptionHeight() const override { return caption_; }

    wxRect rect_;
    wxSize best_;
    wxSize frame_{0, 0};  // non-client size
    bool child_ = true;
    bool shown_ = true;
    bool destroyed_ = false;
    int caption_ = 0;
    mutable int measured_ = 0;
    std::vector<wxRect> moves_;
};
