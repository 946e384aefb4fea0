// The About window: product picture, version, links to the product's web pages, the
// usage notice and a Close button. Modal over the main window; destroyed on close.
#pragma once

#include "ui/UiResources.h"
#include "ui/controls/Label.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/LinkLabel.h"
#include "ui/controls/StaticBitmap.h"
#include "ui/controls/StaticBox.h"
#include "ui/dialogs/Frame.h"

#include <array>
#include <string>

class CAboutDlg : public CFrame {
public:
    // `findOutMoreAddress` is the address the main window's "find out more" link
    // carries; `resources` must outlive the window.
    CAboutDlg(UiResources& resources, std::wstring findOutMoreAddress);

    // Builds the window and its controls, sized and centred over `owner`, not shown.
    bool Create(HWND owner);
    // Create, then RunModal; returns 0 when the window could not be built.
    int DoModal(HWND owner);

    // Link colours of this window.
    static constexpr COLORREF kLinkColour = 0xFF0000;  // blue
    static constexpr COLORREF kLinkHotColour = RGB(255, 0, 0);
    static constexpr COLORREF kNameColour = RGB(63, 115, 203);

protected:
    void OnCommand(int id) override;
    void OnNotify(const NMHDR& header) override;

private:
    void SetUpLink(CLinkLabel& link, unsigned stringId, const std::wstring& address);
    void SetUpLabel(CLabel& label, const std::wstring& text);

    UiResources& resources_;
    std::wstring findOutMoreAddress_;
    CStaticBitmap banner_;
    CLinkLabel findOutMore_;
    CLabel version_;
    CLinkLabel tellAFriend_;
    CLabel name_;
    CStaticBox notice_;
    std::array<CLabel, 5> noticeLines_;  // strings 179 to 183
    CLinkLabel licence_;
    CLinkLabel website_;
    CLinkButton close_;
};
