#include "ui/dialogs/PreferencesDialog.h"

#include "app/Language.h"
#include "ui/Dpi.h"
#include "ui/layout/BoxSizer.h"

#include <memory>

PreferencesDialog::PreferencesDialog(UiResources& resources) : resources_(resources) {}

bool PreferencesDialog::Create(HWND owner) {
    const COLORREF background = RGB(255, 255, 255);
    if (!CreateFrame(owner, LoadUiString(365),
                     WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                     WS_EX_CONTROLPARENT, background)) {
        return false;
    }

    picture_.Create(hwnd_, 0);
    picture_.SetBitmap(resources_.Bitmap(kBitmapPreferencesBanner));
    heading_.Create(hwnd_, 0);
    SendMessageW(heading_.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(resources_.HeadingFont()),
                 FALSE);
    heading_.SetTextColour(RGB(63, 115, 203));
    heading_.SetText(LoadUiString(366));

    if (!pages_.Create(hwnd_)) {
        return false;
    }
    // The page shares the frame's brush, which outlives it.
    if (!languagePage_.Create(pages_.GetHwnd(), GetBackgroundBrush(), background)) {
        return false;
    }
    pages_.AddPage(languagePage_.GetHwnd());

    CLinkButton::CreateArgs button;
    button.parent = hwnd_;
    button.font = resources_.BoldFont();
    button.id = IDOK;
    button.face = resources_.Bitmap(kBitmapButtonPlain);
    button.caption = LoadUiString(346);
    if (!ok_.Create(button)) {
        return false;
    }
    button.id = IDCANCEL;
    button.face = resources_.Bitmap(kBitmapButtonCancel);
    button.caption = LoadUiString(189);
    if (!cancel_.Create(button)) {
        return false;
    }

    const int margin = ScaleForDpi(16);
    auto header = std::make_unique<wxBoxSizer>(kHorizontal);
    header->Add(&picture_, 0, kAlignCentreVertical);
    header->Add(&heading_, 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(12));
    auto buttons = std::make_unique<wxBoxSizer>(kHorizontal);
    buttons->AddSpacer(0, 0, 1);
    buttons->Add(&ok_, 0, kBorderRight, ScaleForDpi(8));
    buttons->Add(&cancel_);

    auto root = std::make_unique<wxBoxSizer>(kVertical);
    root->Add(std::move(header), 0, kExpand | kBorderAll, margin);
    root->Add(&pages_, 1, kExpand | kBorderLeft | kBorderRight, margin);
    root->Add(std::move(buttons), 0, kExpand | kBorderAll, margin);
    SetSizer(std::move(root));

    FitAndCentre(owner);
    return true;
}

int PreferencesDialog::DoModal(HWND owner) { return Create(owner) ? RunModal(owner) : 0; }

void PreferencesDialog::Apply() {
    // With no entry selected (a language that the list does not offer is current)
    // there is no choice to apply: the language and the stored value stay as they are.
    uint16_t language = 0;
    if (languagePage_.GetSelectedLanguage(&language)) {
        SetLanguage(language, languagePage_.IsPersistChecked());
    }
}

void PreferencesDialog::OnCommand(int id) {
    if (id == IDOK) {
        Apply();
        EndModal(IDOK);
    } else if (id == IDCANCEL) {
        EndModal(IDCANCEL);
    }
}

void PreferencesDialog::OnNotify(const NMHDR& header) {
    if (header.code == kNotifyClick && (header.idFrom == IDOK || header.idFrom == IDCANCEL)) {
        OnCommand(static_cast<int>(header.idFrom));
    }
}
