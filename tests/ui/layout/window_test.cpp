#include "ui/layout/BoxSizer.h"
#include "ui/layout/Window.h"

#include "tests/ui/FakeWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PlaceWindow, FlagsDecideWhatMinusOneMeans) {
    struct Case {
        const char* name;
        int x, y, w, h, flags;
        wxRect want;
    };
    const Case kCases[] = {
        {"-1 keeps the position", -1, -1, 30, 40, 0, {5, 6, 30, 40}},
        {"-1 is a coordinate with allow -1", -1, -1, 30, 40, kPlaceAllowMinusOne, {-1, -1, 30, 40}},
        {"-1 keeps the size", 1, 2, -1, -1, 0, {1, 2, 10, 20}},
        {"-1 takes the best width with auto width", 1, 2, -1, -1, kPlaceAutoWidth, {1, 2, 70, 20}},
        {"-1 takes the best height with auto height",
         1,
         2,
         -1,
         -1,
         kPlaceAutoHeight,
         {1, 2, 10, 80}},
    };
    for (const Case& c : kCases) {
        FakeWindow w(10, 20, {70, 80});
        w.rect_.x = 5;
        w.rect_.y = 6;
        w.PlaceWindow(c.x, c.y, c.w, c.h, c.flags);
        EXPECT_EQ(w.rect_.x, c.want.x) << c.name;
        EXPECT_EQ(w.rect_.y, c.want.y) << c.name;
        EXPECT_EQ(w.rect_.w, c.want.w) << c.name;
        EXPECT_EQ(w.rect_.h, c.want.h) << c.name;
    }
}

TEST(PlaceWindow, UnchangedPlacementMovesOnlyWhenForced) {
    FakeWindow w(10, 20);
    w.PlaceWindow(0, 0, 10, 20, 0);
    EXPECT_TRUE(w.moves_.empty());
    w.PlaceWindow(-1, -1, -1, -1, 0);
    EXPECT_TRUE(w.moves_.empty());
    w.PlaceWindow(0, 0, 10, 20, kPlaceForce);
    EXPECT_EQ(w.moves_.size(), 1u);
}

TEST(BestSize, MeasuredOnceUntilContentChanges) {
    FakeWindow w(10, 10, {40, 12});
    wxBoxSizer sizer(kHorizontal);
    sizer.Add(&w);
    sizer.ComputeMinimum();
    sizer.ComputeMinimum();
    EXPECT_EQ(w.measured_, 1);

    w.best_ = {90, 12};  // the text grew
    EXPECT_EQ(sizer.ComputeMinimum().w, 40);
    w.InvalidateBestSize();
    EXPECT_EQ(sizer.ComputeMinimum().w, 90);
    EXPECT_EQ(w.measured_, 2);
}

TEST(BestSize, InvalidatingAChildForgetsEveryAncestorsCache) {
    // The grandparent caches a size that was measured around the child's old text.
    FakeWindow grandparent(0, 0, {100, 10}), parent(0, 0, {50, 10}), child(0, 0, {20, 10});
    parent.SetParentAdapter(&grandparent);
    child.SetParentAdapter(&parent);
    grandparent.GetBestSize();
    parent.GetBestSize();
    child.GetBestSize();
    child.InvalidateBestSize();
    grandparent.GetBestSize();
    parent.GetBestSize();
    child.GetBestSize();
    EXPECT_EQ(grandparent.measured_, 2);
    EXPECT_EQ(parent.measured_, 2);
    EXPECT_EQ(child.measured_, 2);
}

TEST(BestSize, AttachedSizerGivesItsMinimumPlusTheFrame) {
    FakeWindow frame(200, 100, {1, 1}), inner(60, 30);
    frame.frame_ = {8, 27};
    auto sizer = std::make_unique<wxBoxSizer>(kVertical);
    sizer->Add(&inner);
    frame.SetSizer(std::move(sizer));
    EXPECT_EQ(frame.GetBestSize().w, 68);
    EXPECT_EQ(frame.GetBestSize().h, 57);
    EXPECT_EQ(frame.measured_, 0);
}

TEST(WindowItem, WindowMinimumOverridesTheBestSizePerDimension) {
    FakeWindow w(10, 10, {40, 12});
    wxBoxSizer sizer(kHorizontal);
    wxSizerItem* item = sizer.Add(&w);
    w.SetMinSize(100, -1);
    sizer.ComputeMinimum();
    EXPECT_EQ(item->GetMinSize().w, 100);
    EXPECT_EQ(item->GetMinSize().h, 12);
}

TEST(WindowItem, FixedMinimumMakesTheCurrentSizeTheWindowsMinimum) {
    FakeWindow w(33, 44, {5, 5});
    wxBoxSizer sizer(kHorizontal);
    wxSizerItem* item = sizer.Add(&w, 0, kFixedMinimum);
    EXPECT_EQ(w.GetMinSize().w, 33);
    EXPECT_EQ(w.GetMinSize().h, 44);
    EXPECT_FLOAT_EQ(item->GetRatio(), 0.75f);
    sizer.ComputeMinimum();
    EXPECT_EQ(item->GetMinSize().w, 33);
}

TEST(FitToSizer, TopLevelWindowIsLimitedByItsMaximumAndKeepsTheResultAsMinimum) {
    struct Case {
        const char* name;
        bool child;
        wxSize want;
    };
    const Case kCases[] = {
        {"top-level window: maximum applies", false, {150, 77}},
        {"child window: maximum ignored", true, {408, 77}},
    };
    for (const Case& c : kCases) {
        FakeWindow frame(10, 10), content(400, 50);
        frame.child_ = c.child;
        frame.frame_ = {8, 27};
        frame.SetMaxSize(150, -1);
        auto sizer = std::make_unique<wxBoxSizer>(kVertical);
        sizer->Add(&content);
        frame.SetSizer(std::move(sizer));
        frame.FitToSizer();
        EXPECT_EQ(frame.rect_.w, c.want.w) << c.name;
        EXPECT_EQ(frame.rect_.h, c.want.h) << c.name;
        EXPECT_EQ(frame.GetMinSize().w, c.want.w) << c.name;
        EXPECT_EQ(frame.GetMinSize().h, c.want.h) << c.name;
    }
}

TEST(RefreshLayout, SizerFillsTheClientArea) {
    FakeWindow frame(300, 227), content(10, 10);
    frame.frame_ = {0, 27};
    auto sizer = std::make_unique<wxBoxSizer>(kVertical);
    sizer->Add(&content, 1, kExpand);
    frame.SetSizer(std::move(sizer));
    frame.RefreshLayout();
    EXPECT_EQ(content.rect_.w, 300);
    EXPECT_EQ(content.rect_.h, 200);
}

TEST(SizerOwnership, DestroyedWindowLeavesItsSizer) {
    wxBoxSizer sizer(kVertical);
    FakeWindow stays(10, 10);
    sizer.Add(&stays);
    {
        FakeWindow goes(10, 10);
        sizer.Add(&goes);
        EXPECT_EQ(goes.GetContainingSizer(), &sizer);
    }
    EXPECT_EQ(sizer.GetItemCount(), 1u);
    sizer.RunLayout();  // would touch the dead window if it were still an item
}

// Counts its own destruction, to tell removing from detaching.
class TrackedSizer : public wxBoxSizer {
public:
    explicit TrackedSizer(bool* destroyed) : wxBoxSizer(kVertical), destroyed_(destroyed) {}
    ~TrackedSizer() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

TEST(SizerOwnership, RemoveDeletesANestedSizerAndDetachHandsItBack) {
    bool removedGone = false;
    bool detachedGone = false;
    wxBoxSizer sizer(kVertical);
    auto removed = std::make_unique<TrackedSizer>(&removedGone);
    wxSizer* removedRaw = removed.get();
    auto detached = std::make_unique<TrackedSizer>(&detachedGone);
    wxSizer* detachedRaw = detached.get();
    sizer.Add(std::move(removed));
    sizer.Add(std::move(detached));

    EXPECT_TRUE(sizer.Remove(removedRaw));
    EXPECT_TRUE(removedGone);
    std::unique_ptr<wxSizer> back = sizer.Detach(detachedRaw);
    EXPECT_EQ(back.get(), detachedRaw);
    EXPECT_FALSE(detachedGone);
    EXPECT_EQ(sizer.GetItemCount(), 0u);
    EXPECT_FALSE(sizer.Remove(removedRaw));
}

TEST(SizerOwnership, DetachingAWindowClearsItsBackReference) {
    FakeWindow w(10, 10);
    wxBoxSizer sizer(kVertical);
    sizer.Add(&w);
    EXPECT_TRUE(sizer.Detach(&w));
    EXPECT_EQ(w.GetContainingSizer(), nullptr);
    EXPECT_FALSE(w.destroyed_);
}

TEST(SizerOwnership, ClearCanDestroyWindowsInNestedSizers) {
    FakeWindow outer(10, 10), inner(10, 10);
    auto nested = std::make_unique<wxBoxSizer>(kHorizontal);
    nested->Add(&inner);
    wxBoxSizer sizer(kVertical);
    sizer.Add(&outer);
    sizer.Add(std::move(nested));
    sizer.Clear(true);
    EXPECT_TRUE(outer.destroyed_);
    EXPECT_TRUE(inner.destroyed_);
    EXPECT_EQ(sizer.GetItemCount(), 0u);
}

TEST(SetItemMinSize, FindsWindowsAndSizersInNestedSizers) {
    FakeWindow deep(10, 10);
    auto nested = std::make_unique<wxBoxSizer>(kHorizontal);
    wxSizer* nestedRaw = nested.get();
    nested->Add(&deep);
    wxBoxSizer sizer(kVertical);
    sizer.Add(std::move(nested));

    EXPECT_TRUE(sizer.SetItemMinSize(&deep, 70, 15));
    EXPECT_EQ(sizer.ComputeMinimum().w, 70);
    EXPECT_TRUE(sizer.SetItemMinSize(nestedRaw, 90, 40));
    EXPECT_EQ(sizer.ComputeMinimum().w, 90);
    EXPECT_EQ(sizer.ComputeMinimum().h, 40);
    EXPECT_FALSE(sizer.SetItemMinSize(5, 1, 1));
}

TEST(ShowSizer, HidesEveryItemRecursively) {
    FakeWindow a(10, 10), b(10, 10);
    auto nested = std::make_unique<wxBoxSizer>(kHorizontal);
    nested->Add(&b);
    wxBoxSizer sizer(kVertical);
    sizer.Add(&a);
    wxSizerItem* spacer = sizer.AddSpacer(5, 5);
    sizer.Add(std::move(nested));
    sizer.Show(false);
    EXPECT_FALSE(a.shown_);
    EXPECT_FALSE(b.shown_);
    EXPECT_FALSE(spacer->IsItemShown());
    EXPECT_FALSE(sizer.IsShown());
}

}  // namespace
