#include "ui/layout/BoxSizer.h"

#include "tests/ui/FakeWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Expects each window to sit at `want`, naming the window in failures.
void ExpectRects(const std::vector<FakeWindow*>& windows, const std::vector<wxRect>& want) {
    ASSERT_EQ(windows.size(), want.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const wxRect& got = windows[i]->rect_;
        EXPECT_EQ(got.x, want[i].x) << "window " << i;
        EXPECT_EQ(got.y, want[i].y) << "window " << i;
        EXPECT_EQ(got.w, want[i].w) << "window " << i;
        EXPECT_EQ(got.h, want[i].h) << "window " << i;
    }
}

TEST(BoxSizer, ProportionalShareTruncatesPerItemAndDropsTheRemainder) {
    // delta = 100 - (20 + 10) = 70; 70 * 1 / 3 = 23 and 70 * 2 / 3 = 46, so one pixel
    // of the 100 stays unused at the bottom.
    FakeWindow fixed20(40, 20), fixed10(40, 10), one(40, 5), two(40, 5);
    wxBoxSizer sizer(kVertical);
    sizer.Add(&fixed20);
    sizer.Add(&fixed10);
    sizer.Add(&one, 1);
    sizer.Add(&two, 2);
    sizer.ComputeMinimum();
    sizer.SetBounds(0, 0, 40, 100);
    ExpectRects({&fixed20, &fixed10, &one, &two},
                {{0, 0, 40, 20}, {0, 20, 40, 10}, {0, 30, 40, 23}, {0, 53, 40, 46}});
}

TEST(BoxSizer, EmptySizerReportsTenByTenAndOwnMinimumRaisesIt) {
    wxBoxSizer sizer(kHorizontal);
    EXPECT_EQ(sizer.ComputeMinimum().w, 10);
    EXPECT_EQ(sizer.ComputeMinimum().h, 10);
    sizer.SetMinSize(30, 5);
    EXPECT_EQ(sizer.GetMinimum().w, 30);
    EXPECT_EQ(sizer.GetMinimum().h, 10);
}

TEST(BoxSizer, MinimumGivesEveryStretchableItemItsOwnMinimum) {
    // maxMin = max(30 * 2, 50 * 2) = 100, and each item then gets 100 * 1 / 2 = 50.
    FakeWindow a(30, 8), b(50, 12);
    wxBoxSizer sizer(kHorizontal);
    sizer.Add(&a, 1);
    sizer.Add(&b, 1);
    const wxSize min = sizer.ComputeMinimum();
    EXPECT_EQ(min.w, 100);
    EXPECT_EQ(min.h, 12);
    sizer.SetBounds(0, 0, min.w, min.h);
    EXPECT_EQ(a.rect_.w, 50);
    EXPECT_EQ(b.rect_.x, 50);
    EXPECT_EQ(b.rect_.w, 50);
}

TEST(BoxSizer, UnequalProportionsRoundTheSharedExtentUp) {
    // Item of minimum 10 with proportion 2 of 3: it needs ceil(10 * 3 / 2) = 15 in all.
    FakeWindow a(10, 1), b(1, 1);
    wxBoxSizer sizer(kHorizontal);
    sizer.Add(&a, 2);
    sizer.Add(&b, 1);
    EXPECT_EQ(sizer.ComputeMinimum().w, 10 + 5);
}

TEST(BoxSizer, ItemsAreAlignedAcrossTheDirection) {
    struct Case {
        const char* name;
        int flags;
        wxRect want;
    };
    const Case kCases[] = {
        {"near side by default", 0, {10, 0, 20, 5}},
        {"far side with right", kAlignRight, {90, 0, 20, 5}},
        {"middle with centre", kAlignCentre, {50, 0, 20, 5}},
        {"middle with centre horizontally", kAlignCentreHorizontal, {50, 0, 20, 5}},
        {"centre vertically is along, so ignored", kAlignCentreVertical, {10, 0, 20, 5}},
        {"full width with expand", kExpand, {10, 0, 100, 5}},
    };
    for (const Case& c : kCases) {
        FakeWindow w(20, 5);
        wxBoxSizer sizer(kVertical);
        sizer.Add(&w, 0, c.flags);
        sizer.ComputeMinimum();
        sizer.SetBounds(10, 0, 100, 50);
        EXPECT_EQ(w.rect_.x, c.want.x) << c.name;
        EXPECT_EQ(w.rect_.y, c.want.y) << c.name;
        EXPECT_EQ(w.rect_.w, c.want.w) << c.name;
        EXPECT_EQ(w.rect_.h, c.want.h) << c.name;
    }
}

TEST(BoxSizer, BordersWidenTheMinimumAndShrinkThePlacedRectangle) {
    FakeWindow w(20, 10);
    wxBoxSizer sizer(kHorizontal);
    wxSizerItem* item = sizer.Add(&w, 0, kBorderLeft | kBorderTop | kBorderBottom, 4);
    const wxSize min = sizer.ComputeMinimum();
    EXPECT_EQ(min.w, 24);
    EXPECT_EQ(min.h, 18);
    sizer.SetBounds(100, 200, 50, 18);
    EXPECT_EQ(item->GetPositionX(), 100);
    EXPECT_EQ(item->GetPositionY(), 200);
    ExpectRects({&w}, {{104, 204, 20, 10}});
}

TEST(BoxSizer, ShapedItemKeepsItsRatioAndCentres) {
    struct Case {
        const char* name;
        int windowW, windowH, flags;
        wxRect want;
    };
    const Case kCases[] = {
        {"ratio 2, centre vertically: half height, moved down by a quarter",
         40,
         20,
         kShaped | kAlignCentreVertical,
         {0, 25, 100, 50}},
        {"ratio 2 at the bottom", 40, 20, kShaped | kAlignBottom, {0, 50, 100, 50}},
        {"ratio 2 at the top", 40, 20, kShaped, {0, 0, 100, 50}},
        {"ratio 1/2, centre horizontally",
         20,
         40,
         kShaped | kAlignCentreHorizontal,
         {25, 0, 50, 100}},
        {"ratio 1/2 on the right", 20, 40, kShaped | kAlignRight, {50, 0, 50, 100}},
    };
    for (const Case& c : kCases) {
        FakeWindow w(c.windowW, c.windowH);
        wxBoxSizer sizer(kHorizontal);
        sizer.Add(&w, 1, c.flags);
        sizer.ComputeMinimum();
        sizer.SetBounds(0, 0, 100, 100);
        EXPECT_EQ(w.rect_.x, c.want.x) << c.name;
        EXPECT_EQ(w.rect_.y, c.want.y) << c.name;
        EXPECT_EQ(w.rect_.w, c.want.w) << c.name;
        EXPECT_EQ(w.rect_.h, c.want.h) << c.name;
    }
}

TEST(BoxSizer, ShapedSizerItemTakesItsRatioFromTheNestedMinimum) {
    FakeWindow w(30, 10);
    auto inner = std::make_unique<wxBoxSizer>(kHorizontal);
    inner->Add(&w, 1, kExpand);
    wxBoxSizer outer(kVertical);
    wxSizerItem* item = outer.Add(std::move(inner), 1, kShaped);
    EXPECT_EQ(item->GetRatio(), 0.0f);
    outer.ComputeMinimum();
    EXPECT_FLOAT_EQ(item->GetRatio(), 3.0f);
    outer.SetBounds(0, 0, 60, 60);
    ExpectRects({&w}, {{0, 0, 60, 20}});
}

TEST(BoxSizer, HiddenItemsTakeNoSpace) {
    FakeWindow a(10, 10), hidden(50, 50), b(10, 10);
    hidden.shown_ = false;
    wxBoxSizer sizer(kHorizontal);
    sizer.Add(&a);
    sizer.Add(&hidden, 1);
    sizer.Add(&b, 1);
    const wxSize min = sizer.ComputeMinimum();
    EXPECT_EQ(min.w, 20);
    EXPECT_EQ(min.h, 10);
    sizer.SetBounds(0, 0, 100, 10);
    EXPECT_EQ(b.rect_.x, 10);
    EXPECT_EQ(b.rect_.w, 90);
    EXPECT_TRUE(hidden.moves_.empty());
}

TEST(BoxSizer, StretchedSpacerKeepsItsOwnMinimum) {
    // Laying a stretchable spacer out at 200 must not make 200 its new minimum, or
    // the window holding it could never shrink again.
    FakeWindow w(10, 10);
    wxBoxSizer sizer(kVertical);
    sizer.Add(&w);
    wxSizerItem* spacer = sizer.AddSpacer(0, 5, 1);
    EXPECT_EQ(sizer.ComputeMinimum().h, 15);
    sizer.SetBounds(0, 0, 10, 200);
    EXPECT_EQ(spacer->GetRect().h, 190);
    EXPECT_EQ(sizer.ComputeMinimum().h, 15);
}

TEST(BoxSizer, NestedSizersShareSpaceAtEachLevel) {
    // A window layout: a header row (title stretching, logo fixed), a body that takes
    // the rest, and a button row aligned right with a 5-pixel gap between buttons.
    FakeWindow title(80, 20), logo(30, 30), body(100, 50), ok(40, 20), cancel(40, 20);
    auto header = std::make_unique<wxBoxSizer>(kHorizontal);
    header->Add(&title, 1, kAlignCentreVertical);
    header->Add(&logo);
    auto buttons = std::make_unique<wxBoxSizer>(kHorizontal);
    buttons->Add(&ok, 0, kBorderRight, 5);
    buttons->Add(&cancel);
    wxBoxSizer root(kVertical);
    root.Add(std::move(header), 0, kExpand | kBorderAll, 10);
    root.Add(&body, 1, kExpand | kBorderLeft | kBorderRight, 10);
    root.Add(std::move(buttons), 0, kAlignRight | kBorderAll, 10);

    const wxSize min = root.ComputeMinimum();
    EXPECT_EQ(min.w, 130);  // header 110 + 20 of borders; body 100 + 20; buttons 85 + 20
    EXPECT_EQ(min.h, 50 + 50 + 40);

    root.SetBounds(0, 0, 300, 200);
    ExpectRects({&title, &logo, &body, &ok, &cancel}, {{10, 15, 250, 20},
                                                       {260, 10, 30, 30},
                                                       {10, 50, 280, 110},
                                                       {205, 170, 40, 20},
                                                       {250, 170, 40, 20}});
}

TEST(StaticBoxSizer, FrameTakesTheCaptionHeightAroundTheItems) {
    FakeWindow box(0, 0), inside(40, 20);
    box.caption_ = 12;  // top frame 12 * 4 / 3 = 16, the other sides 12
    wxStaticBoxSizer sizer(&box, kVertical);
    sizer.Add(&inside, 1, kExpand);
    const wxSize min = sizer.ComputeMinimum();
    EXPECT_EQ(min.w, 40 + 24);
    EXPECT_EQ(min.h, 20 + 16 + 12);
    sizer.SetBounds(5, 7, 100, 80);
    ExpectRects({&box, &inside}, {{5, 7, 100, 80}, {17, 23, 76, 52}});
    EXPECT_EQ(sizer.GetBounds().x, 5);
    EXPECT_EQ(sizer.GetBounds().h, 80);

    sizer.Show(false);
    EXPECT_FALSE(box.shown_);
    EXPECT_FALSE(inside.shown_);
}

}  // namespace
