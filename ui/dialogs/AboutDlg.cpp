#include "ui/dialogs/AboutDlg.h"

#include "app/Language.h"
#include "app/UiFormat.h"
#include "ui/Dpi.h"
#include "ui/dialogs/WebAddresses.h"
#include "ui/layout/BoxSizer.h"

#include <memory>

namespace {

constexpr wchar_t kBuildNumber[] = L"530";
constexpr int kCloseButtonId = 1;

}  // namespace

CAboutDlg::CAboutDlg(UiResources& resources, std::wstring findOutMoreAddress)
    : resources_(resources), findOutMoreAddress_(std::move(findOutMoreAddress)) {}

void CAboutDlg::SetUpLink(CLinkLabel& link, unsigned stringId, const std::wstring& address) {
    link.Create(hwnd_, 0);
    SendMessageW(link.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(resources_.UnderlinedFont()),
                 FALSE);
    link.SetTextColour(kLinkColour);
    link.SetHotTextColour(kLinkHotColour);
    link.SetAddress(address);
    link.SetText(LoadUiString(stringId));
}

void CAboutDlg::SetUpLabel(CLabel& label, const std::wstring& text) {
    label.Create(hwnd_, 0);
    SendMessageW(label.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(resources_.GuiFont()),
                 FALSE);
    label.SetText(text);
}

bool CAboutDlg::Create(HWND owner) {
    if (!CreateFrame(owner, LoadUiString(174),
                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                     RGB(255, 255, 255))) {
        return false;
    }

    banner_.Create(hwnd_, 0);
    banner_.SetBitmap(resources_.Bitmap(kBitmapAboutBanner));
    SetUpLink(findOutMore_, 134, findOutMoreAddress_);
    SetUpLabel(version_, FormatUiText(LoadUiString(177), kBuildNumber));
    SetUpLink(tellAFriend_, 176, kTellAFriendAddress);
    SetUpLabel(name_, LoadUiString(178));
    name_.SetTextColour(kNameColour);

    notice_.Create(hwnd_, LoadUiString(187), GetBackgroundColour());
    SendMessageW(notice_.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(resources_.BoldFont()),
                 FALSE);
    for (size_t i = 0; i < noticeLines_.size(); ++i) {
        // Strings 179 and 180 are empty lines of the notice; an absent or empty entry
        // must show as an empty line, not as the "<< string >>" placeholder.
        std::wstring text;
        TryLoadUiString(179 + static_cast<unsigned>(i), &text);
        SetUpLabel(noticeLines_[i], text);
    }
    SetUpLink(licence_, 184, kLicenceAgreementAddress);
    SetUpLink(website_, 185, findOutMoreAddress_);
    notice_.SendToBack();

    CLinkButton::CreateArgs button;
    button.parent = hwnd_;
    button.id = kCloseButtonId;
    button.face = resources_.Bitmap(kBitmapButtonPlain);
    button.caption = LoadUiString(188);
    button.font = resources_.BoldFont();
    if (!close_.Create(button)) {
        return false;
    }

    const int gap = ScaleForDpi(6);
    const int margin = ScaleForDpi(16);
    auto noticeSizer = std::make_unique<wxStaticBoxSizer>(&notice_, kVertical);
    for (CLabel& line : noticeLines_) {
        noticeSizer->Add(&line, 0, kBorderLeft | kBorderRight, gap);
    }
    noticeSizer->Add(&licence_, 0, kBorderLeft | kBorderRight | kBorderTop, gap);

    auto root = std::make_unique<wxBoxSizer>(kVertical);
    root->Add(&banner_, 0, kAlignCentre);
    root->AddSpacer(0, ScaleForDpi(10));
    root->Add(&findOutMore_, 0, kAlignCentre | kBorderBottom, gap);
    root->Add(&version_, 0, kAlignCentre | kBorderBottom, gap);
    root->Add(&tellAFriend_, 0, kAlignCentre | kBorderBottom, gap);
    root->Add(&name_, 0, kAlignCentre | kBorderBottom, gap);
    root->Add(std::move(noticeSizer), 1, kExpand | kBorderLeft | kBorderRight | kBorderTop, margin);
    root->Add(&website_, 0, kAlignCentre | kBorderTop, margin);
    root->Add(&close_, 0, kAlignCentre | kBorderAll, margin);
    SetSizer(std::move(root));

    FitAndCentre(owner);
    return true;
}

int CAboutDlg::DoModal(HWND owner) { return Create(owner) ? RunModal(owner) : 0; }

void CAboutDlg::OnCommand(int id) {
    if (id == IDOK || id == IDCANCEL) {
        EndModal(id);
    }
}

void CAboutDlg::OnNotify(const NMHDR& header) {
    if (header.code == kNotifyClick && header.idFrom == kCloseButtonId) {
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
}
