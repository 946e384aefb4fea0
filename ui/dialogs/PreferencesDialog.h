// The Preferences window: a heading, the page host with the language page, and the
// OK and Cancel buttons. Modal over the main window; destroyed on close.
//
// OK applies the chosen language (kept for later runs when the page's box is
// checked) and ends with 1; Cancel and the close box change nothing and end with 2.
#pragma once

#include "ui/UiResources.h"
#include "ui/controls/Label.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/StaticBitmap.h"
#include "ui/dialogs/Frame.h"
#include "ui/dialogs/LanguageDialog.h"
#include "ui/dialogs/PropertyPages.h"

class PreferencesDialog : public CFrame {
public:
    explicit PreferencesDialog(UiResources& resources);

    bool Create(HWND owner);
    int DoModal(HWND owner);
    LanguageDialog& LanguagePage() { return languagePage_; }

protected:
    void OnCommand(int id) override;
    void OnNotify(const NMHDR& header) override;

private:
    void Apply();

    UiResources& resources_;
    CStaticBitmap picture_;
    CLabel heading_;
    PropertyPages pages_;
    LanguageDialog languagePage_;
    CLinkButton ok_;
    CLinkButton cancel_;
};
