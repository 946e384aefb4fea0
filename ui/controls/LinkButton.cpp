#include "ui/controls/LinkButton.h"

#include "ui/Dpi.h"
#include "ui/UiResources.h"
#include "ui/layout/BoxSizer.h"

#include <memory>

namespace {

constexpr int kCaptionId = 1;

}  // namespace

bool CLinkButton::Create(const CreateArgs& args) {
    if (!CControl::Create(args.parent, args.id,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) {
        return false;
    }
    if (!face_.Create(hwnd_, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN)) {
        return false;
    }
    face_.SetBitmap(args.face);
    if (!overlay_.Create(face_.GetHwnd(), 0, WS_CHILD | WS_CLIPSIBLINGS)) {
        return false;
    }
    overlay_.SetBitmap(args.overlay);
    if (args.overlay != nullptr) {
        overlay_.Show(true);
    }
    if (!caption_.Create(face_.GetHwnd(), kCaptionId)) {
        return false;
    }
    caption_.SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    caption_.SetTextColour(args.captionColour);
    caption_.SetHotTextColour(args.captionHotColour);
    caption_.SetDisabledTextColour(args.captionDisabledColour);
    if (args.font != nullptr) {
        SendMessageW(caption_.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(args.font), FALSE);
    }
    caption_.SetText(args.caption);
    SetWindowPos(caption_.GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // Face: overlay on the left, caption filling the rest with its border on both
    // sides; the face never gets smaller than its picture.
    const int border = ScaleForDpi(args.captionBorder);
    auto faceSizer = std::make_unique<wxBoxSizer>(kHorizontal);
    faceSizer->Add(&overlay_, 0, kAlignCentreVertical | kBorderLeft, border);
    faceSizer->Add(&caption_, 1, kExpand | kBorderLeft | kBorderRight, border);
    faceSizer_ = faceSizer.get();
    face_.SetSizer(std::move(faceSizer));
    UpdateFaceMinimum();

    auto sizer = std::make_unique<wxBoxSizer>(kHorizontal);
    sizer->Add(&face_, 1, kExpand);
    SetSizer(std::move(sizer));
    return true;
}

void CLinkButton::UpdateFaceMinimum() {
    const SIZE size = GetBitmapSize(face_.GetBitmap());
    faceSizer_->SetMinSize(ScaleForDpi(size.cx), ScaleForDpi(size.cy));
}

void CLinkButton::SetFace(HBITMAP face) {
    face_.SetBitmap(face);
    UpdateFaceMinimum();
}

void CLinkButton::SetCaption(const std::wstring& caption) { caption_.SetText(caption); }

LRESULT CLinkButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ENABLE:
        EnableWindow(caption_.GetHwnd(), static_cast<BOOL>(wParam));
        return 0;
    case WM_NOTIFY: {
        // The caption's notifications pass through the face (which forwards them)
        // and leave here under the button's own id, so the window sees the button.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == kCaptionId && header->hwndFrom == caption_.GetHwnd() &&
            (header->code == kNotifyClick || header->code == kNotifyHoverEnter ||
             header->code == kNotifyHoverLeave)) {
            Notify(header->code);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CControl::HandleMessage(message, wParam, lParam);
}
