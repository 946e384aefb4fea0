// The About window: its texts, colours and links, and its Close button.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "app/UiFormat.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/LinkLabel.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/WebAddresses.h"

#include <algorithm>
#include <vector>

namespace {

CLabel* FindLabel(HWND root, const std::wstring& text) {
    for (CLabel* label : FindDescendants<CLabel>(root)) {
        if (label->GetText() == text) {
            return label;
        }
    }
    return nullptr;
}

bool HasPixelOf(HWND hwnd, COLORREF colour) {
    return PaintToPixels(hwnd).Count([colour](COLORREF c) { return c == colour; }) > 0;
}

}  // namespace

void RunAboutChecks(UiResources& resources) {
    std::vector<std::wstring> opened;
    CLinkLabel::SetOpener([&opened](const std::wstring& address) { opened.push_back(address); });

    CAboutDlg about(resources, kTestFindOutMore);
    if (!Check(about.Create(nullptr), "the About window opens")) {
        return;
    }
    const HWND hwnd = about.GetHwnd();
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    Check(WindowText(hwnd) == LoadUiString(174), "the About window is captioned with string 174");

    struct Text {
        std::wstring text;
        const char* what;
    };
    const Text kTexts[] = {
        {LoadUiString(134), "find out more (134)"},
        {FormatUiText(LoadUiString(177), L"530"), "version line (177)"},
        {LoadUiString(176), "tell a friend (176)"},
        {LoadUiString(178), "name (178)"},
        {LoadUiString(181), "notice line 181"},
        {LoadUiString(182), "notice line 182"},
        {LoadUiString(183), "notice line 183"},
        {LoadUiString(184), "licence link (184)"},
        {LoadUiString(185), "website link (185)"},
        {LoadUiString(188), "Close button (188)"},
    };
    std::string missing;
    for (const Text& t : kTexts) {
        if (FindLabel(hwnd, t.text) == nullptr) {
            missing += std::string(" ") + t.what;
        }
    }
    Check(missing.empty(), "the About window shows every text of its table", "missing" + missing);
    Check(FindLabel(hwnd, L"Ondrel Edition 2.0 (Build 530)") != nullptr,
          "the version line reads \"Ondrel Edition 2.0 (Build 530)\"");

    const auto labels = FindDescendants<CLabel>(hwnd);
    const bool placeholder = std::any_of(labels.begin(), labels.end(), [](CLabel* l) {
        return l->GetText().find(L"<< string") != std::wstring::npos;
    });
    const auto empties =
        std::count_if(labels.begin(), labels.end(), [](CLabel* l) { return l->GetText().empty(); });
    Check(!placeholder && empties == 2, "the two empty notice lines show as empty lines");

    bool boxCaption = false;
    for (HWND child : AllDescendants(hwnd)) {
        boxCaption = boxCaption || WindowText(child) == LoadUiString(187);
    }
    Check(boxCaption, "the notice is framed by a box captioned \"Warning\"");

    CLabel* name = FindLabel(hwnd, LoadUiString(178));
    Check(name != nullptr && name->GetTextColour() == RGB(63, 115, 203) &&
              HasPixelOf(name->GetHwnd(), RGB(63, 115, 203)),
          "the name line is drawn in red 63, green 115, blue 203");

    auto* tellAFriend = dynamic_cast<CLinkLabel*>(FindLabel(hwnd, LoadUiString(176)));
    if (Check(tellAFriend != nullptr, "tell a friend is a link")) {
        const bool blue = tellAFriend->GetTextColour() == RGB(0, 0, 255) &&
                          HasPixelOf(tellAFriend->GetHwnd(), RGB(0, 0, 255));
        HoverEnter(tellAFriend->GetHwnd());
        const bool red = tellAFriend->GetTextColour() == RGB(255, 0, 0) &&
                         HasPixelOf(tellAFriend->GetHwnd(), RGB(255, 0, 0));
        HoverLeave(tellAFriend->GetHwnd());
        Check(blue && red && tellAFriend->GetTextColour() == RGB(0, 0, 255),
              "links are blue, and red while hovered");
    }

    struct Link {
        unsigned id;
        std::wstring address;
    };
    const Link kLinks[] = {
        {134, kTestFindOutMore},
        {176, kTellAFriendAddress},
        {184, kLicenceAgreementAddress},
        {185, kTestFindOutMore},
    };
    for (const Link& link : kLinks) {
        opened.clear();
        CLabel* label = FindLabel(hwnd, LoadUiString(link.id));
        if (label != nullptr) {
            ClickCentre(label->GetHwnd());
        }
        Check(opened.size() == 1 && opened[0] == link.address,
              "link " + std::to_string(link.id) + " opens " + Narrow(link.address));
    }
    CheckLayout(about, "About");
    CLinkLabel::SetOpener(nullptr);

    // Modal over an owner: Close ends the loop and the owner is usable again.
    CAboutDlg modal(resources, kTestFindOutMore);
    HWND owner = CreateWindowW(L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    bool ownerDisabled = false;
    RunLater([&modal, owner, &ownerDisabled] {
        ownerDisabled = !IsWindowEnabled(owner);
        for (CLinkButton* button : FindDescendants<CLinkButton>(modal.GetHwnd())) {
            if (button->GetId() == 1) {
                ClickCentre(button->Caption().GetHwnd());
            }
        }
    });
    const int result = modal.DoModal(owner);
    Check(ownerDisabled && result != 0 && modal.GetHwnd() == nullptr && IsWindowEnabled(owner),
          "Close ends the modal About window and gives the owner back");
    DestroyWindow(owner);
}
