// The controls on their own, in a plain frame: clicks, hover, capture, check box,
// progress bar and best-size caching.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "ui/Dpi.h"
#include "ui/UiResources.h"
#include "ui/controls/Checkbox.h"
#include "ui/controls/FunProgress.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/LinkLabel.h"
#include "ui/controls/Logo.h"
#include "ui/controls/ProgressBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kLinkId = 21;
constexpr UINT_PTR kButtonId = 4;
constexpr UINT_PTR kCheckboxId = 6;

void CheckLinkLabel(TestFrame& frame, std::vector<std::wstring>& opened) {
    CLinkLabel link;
    link.Create(frame.GetHwnd(), static_cast<int>(kLinkId));
    link.SetText(L"Hide Duplicates");
    MoveWindow(link.GetHwnd(), 10, 10, 120, 20, FALSE);

    frame.notes.clear();
    ClickCentre(link.GetHwnd());
    Check(frame.CountNotes(kLinkId, kNotifyClick) == 1 && opened.empty(),
          "a link label without an address notifies NM_CLICK");

    frame.notes.clear();
    link.SetAddress(L"https://www.kestrova.example/");
    ClickCentre(link.GetHwnd());
    Check(frame.CountNotes(kLinkId, kNotifyClick) == 0 && opened.size() == 1 &&
              opened[0] == L"https://www.kestrova.example/",
          "a link label with an address opens it and sends no click");
    opened.clear();

    const COLORREF normal = link.GetTextColour();
    link.SetHotTextColour(RGB(255, 0, 0));
    HoverEnter(link.GetHwnd());
    const bool hot = link.IsHot() && link.GetTextColour() == RGB(255, 0, 0);
    HoverLeave(link.GetHwnd());
    Check(hot && !link.IsHot() && link.GetTextColour() == normal &&
              frame.CountNotes(kLinkId, kNotifyHoverEnter) == 1 &&
              frame.CountNotes(kLinkId, kNotifyHoverLeave) == 1,
          "a link label turns hot while hovered and notifies enter and leave");
}

void CheckLinkButton(TestFrame& frame, UiResources& resources) {
    CLinkButton button;
    CLinkButton::CreateArgs args;
    args.parent = frame.GetHwnd();
    args.id = static_cast<int>(kButtonId);
    args.face = resources.Bitmap(kBitmapButtonRebrand);
    args.caption = L"Rebrand";
    args.font = resources.BoldFont();
    button.Create(args);
    button.PlaceWindow(10, 40, -1, -1, kPlaceAutoWidth | kPlaceAutoHeight);
    const HWND caption = button.Caption().GetHwnd();
    RECT face{};
    GetClientRect(button.GetHwnd(), &face);
    Check(face.right >= ScaleForDpi(120) && face.bottom >= ScaleForDpi(34),
          "an image button is at least as large as its face picture",
          std::to_string(face.right) + "x" + std::to_string(face.bottom));

    frame.notes.clear();
    Click(caption, POINT{5, 5}, POINT{-20, -20});
    Check(frame.notes.empty() && GetCapture() == nullptr,
          "a button press released outside the control does nothing");

    ClickCentre(caption);
    Check(frame.CountNotes(kButtonId, kNotifyClick) == 1 && frame.notes.size() == 1,
          "a button click reaches the window as NM_CLICK from the button's id");

    frame.notes.clear();
    HoverEnter(caption);
    HoverLeave(caption);
    Check(frame.CountNotes(kButtonId, kNotifyHoverEnter) == 1 &&
              frame.CountNotes(kButtonId, kNotifyHoverLeave) == 1,
          "hovering a button notifies enter and leave under the button's id");

    // The press loses the mouse to another window (a task switch, a menu) before the
    // release: the release that follows is no click, and nobody keeps the capture.
    frame.notes.clear();
    SendMessageW(caption, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SetCapture(frame.GetHwnd());
    ReleaseCapture();
    SendMessageW(caption, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Check(frame.notes.empty() && GetCapture() == nullptr,
          "a press whose capture was taken away is no click");

    // Disabling the button while the caption holds the mouse gives the mouse back.
    SendMessageW(caption, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EnableWindow(button.GetHwnd(), FALSE);
    Check(GetCapture() == nullptr && !IsWindowEnabled(caption),
          "disabling a pressed button releases the mouse and disables its caption");
    EnableWindow(button.GetHwnd(), TRUE);
}

void CheckCheckbox(TestFrame& frame, UiResources& resources) {
    CCheckbox box;
    box.Create(frame.GetHwnd(), static_cast<int>(kCheckboxId));
    box.SetBitmaps(resources.Bitmap(kBitmapCheckboxOn), resources.Bitmap(kBitmapCheckboxOff));
    box.PlaceWindow(10, 100, -1, -1, kPlaceAutoWidth | kPlaceAutoHeight);
    box.SetChecked(true);

    frame.notes.clear();
    ClickCentre(box.GetHwnd());
    const bool toggled = !box.IsChecked() && frame.CountNotes(kCheckboxId, kNotifyClick) == 1;
    Click(box.GetHwnd(), POINT{2, 2}, POINT{200, 200});
    Check(toggled && !box.IsChecked() && frame.notes.size() == 1,
          "a check box toggles on a click and not on a press released outside");

    frame.notes.clear();
    box.SetChecked(true);
    Check(box.IsChecked() && frame.notes.empty(), "setting a check box from code does not notify");
}

bool IsBlockBlue(COLORREF c) {
    // The block picture is blue; the trough and the text are grey or black.
    return GetBValue(c) > 120 && GetBValue(c) > GetRValue(c) + 50;
}

void CheckProgress(TestFrame& frame, UiResources& resources) {
    CFunProgress progress;
    progress.Create(frame.GetHwnd(), 30);
    progress.SetBitmaps(resources.Bitmap(kBitmapProgressBackground),
                        resources.Bitmap(kBitmapProgressBlock));
    progress.SetGeometry(5, 5, 2);
    progress.PlaceWindow(10, 140, -1, -1, kPlaceAutoWidth | kPlaceAutoHeight);
    RECT client{};
    GetClientRect(progress.GetHwnd(), &client);

    progress.SetPos(0);
    const Pixels empty = PaintToPixels(progress.GetHwnd());
    Check(progress.GetDrawnBlocks() == 0 && empty.Count(IsBlockBlue) == 0,
          "the progress bar at 0 draws no block");
    const int textPixels = empty.Count(
        [](COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; });
    Check(textPixels > 10, "the progress bar at 0 shows its percentage",
          std::to_string(textPixels) + " dark pixels");

    progress.SetPos(100);
    const Pixels full = PaintToPixels(progress.GetHwnd());
    const int want =
        CountProgressBlocks(client.right, ScaleForDpi(8), ScaleForDpi(2), ScaleForDpi(5), 100);
    // Count the blue runs along a row inside the blocks and above the text.
    const int row = ScaleForDpi(5) + 1;
    int runs = 0;
    bool inRun = false;
    int lastEnd = 0;
    for (int x = 0; x < full.width; ++x) {
        const bool blue = IsBlockBlue(full.At(x, row));
        if (blue && !inRun) {
            ++runs;
        }
        if (blue) {
            lastEnd = x;
        }
        inRun = blue;
    }
    Check(progress.GetDrawnBlocks() == want && runs == want &&
              lastEnd < client.right - ScaleForDpi(5) + 1,
          "the progress bar at 100 draws every whole block that fits",
          "drawn " + std::to_string(progress.GetDrawnBlocks()) + ", seen " + std::to_string(runs) +
              ", want " + std::to_string(want));
}

void CheckBestSizeFollowsText(TestFrame& frame) {
    CLabel label;
    label.Create(frame.GetHwnd(), 40);
    label.SetText(L"Type");
    const int before = label.GetBestSize().w;
    label.SetText(L"Enter Your Own Values Below");
    const int after = label.GetBestSize().w;
    Check(after > before, "a new label text is measured afresh",
          std::to_string(before) + " then " + std::to_string(after));
}

void CheckLogo(TestFrame& frame, UiResources& resources) {
    CLogo logo;
    logo.Create(frame.GetHwnd(), 50);
    logo.SetBitmaps(resources.Bitmap(kBitmapBottomBarLeft),
                    resources.Bitmap(kBitmapBottomBarMiddle),
                    resources.Bitmap(kBitmapBottomBarRight));
    const wxSize best = logo.GetBestSize();
    Check(best.w == ScaleForDpi(200) + ScaleForDpi(8) + ScaleForDpi(200) &&
              best.h == ScaleForDpi(40),
          "a banner's best size is its three pictures side by side",
          std::to_string(best.w) + "x" + std::to_string(best.h));

    // Wider than its pictures: the middle tile fills the band, and the right picture
    // (with its orange mark) ends at the right edge.
    const int width = best.w + ScaleForDpi(150);
    MoveWindow(logo.GetHwnd(), 0, 200, width, best.h, FALSE);
    const Pixels pixels = PaintToPixels(logo.GetHwnd());
    const auto orange = [](COLORREF c) {
        return GetRValue(c) > 200 && GetGValue(c) > 120 && GetGValue(c) < 190 && GetBValue(c) < 110;
    };
    int orangeLeft = pixels.width;
    for (int x = 0; x < pixels.width; ++x) {
        if (orange(pixels.At(x, ScaleForDpi(19)))) {
            orangeLeft = std::min(orangeLeft, x);
        }
    }
    const int wantLeft = width - ScaleForDpi(200) + ScaleForDpi(150);
    Check(std::abs(orangeLeft - wantLeft) <= ScaleForDpi(2),
          "a wide banner keeps its right picture at the right edge",
          "mark at " + std::to_string(orangeLeft) + ", want " + std::to_string(wantLeft));
}

}  // namespace

void RunControlChecks(UiResources& resources) {
    std::vector<std::wstring> opened;
    CLinkLabel::SetOpener([&opened](const std::wstring& address) { opened.push_back(address); });
    TestFrame frame;
    if (!Check(frame.Create(), "the test frame opens")) {
        return;
    }
    ShowWindow(frame.GetHwnd(), SW_SHOW);
    CheckLinkLabel(frame, opened);
    CheckLinkButton(frame, resources);
    CheckCheckbox(frame, resources);
    CheckProgress(frame, resources);
    CheckBestSizeFollowsText(frame);
    CheckLogo(frame, resources);
    CLinkLabel::SetOpener(nullptr);
}
