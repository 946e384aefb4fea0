// The main window in this process, over a packed copy of the program that the
// harness made: its states while loading and when ready, layout and list columns,
// hover help, the list's kind help through the message filter, texts after a language
// change, and closing during the load.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "app/UiFormat.h"
#include "ui/Dpi.h"
#include "ui/controls/Label.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/LinkLabel.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/main/MainDlg.h"
#include "ui/main/MainDlgRules.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kLoadTimeoutMs = 20000;

HWND Control(CMainDlg& window, int id, const wchar_t* className) {
    for (HWND hwnd : AllDescendants(window.GetHwnd())) {
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (GetDlgCtrlID(hwnd) == id && std::wstring(name) == className) {
            return hwnd;
        }
    }
    return nullptr;
}

HWND Button(CMainDlg& window, int id) { return Control(window, id, L"KestrovaLinkButton"); }

HWND Caption(CMainDlg& window, int id) {
    auto* button = dynamic_cast<CLinkButton*>(wxWindowImpl::FromHwnd(Button(window, id)));
    return button != nullptr ? button->Caption().GetHwnd() : nullptr;
}

std::wstring LabelText(CMainDlg& window, int id) {
    return WindowText(Control(window, id, L"KestrovaLabel"));
}

bool Visible(HWND hwnd) { return hwnd != nullptr && IsWindowVisible(hwnd) != FALSE; }

bool WaitReady(CMainDlg& window) {
    return PumpMessagesUntil(
        &window, [&window] { return window.GetUiState() == kUiReady; }, kLoadTimeoutMs);
}

// The help label's text while the pointer is over control `id`'s caption.
std::wstring HelpWhileHovering(CMainDlg& window, HWND hwnd) {
    HoverEnter(hwnd);
    const std::wstring text = LabelText(window, kIdHelpLabel);
    HoverLeave(hwnd);
    return text;
}

// Sends the window's filter a mouse message aimed at `hwnd` at `pt`.
void Filter(CMainDlg& window, HWND hwnd, UINT message, POINT pt) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = 0;
    msg.lParam = MAKELPARAM(pt.x, pt.y);
    msg.time = GetTickCount();
    window.PreTranslateMessage(msg);
}

void CheckLoadingState(CMainDlg& window) {
    // The worker cannot report anything before this thread pumps messages: the load
    // is running, and the window shows it.
    Check(window.GetUiState() == kUiLoading, "the main window starts loading at once");
    const HWND list = Control(window, kIdList, WC_LISTVIEWW);
    bool startLines = false;
    for (CLabel* label : FindDescendants<CLabel>(window.GetHwnd())) {
        startLines = startLines || (Visible(label->GetHwnd()) && label->GetText() == LoadUiString(144));
    }
    Check(startLines && !Visible(list) && !Visible(Control(window, kIdValueHeader, L"KestrovaLinkLabel")) &&
              !Visible(Control(window, kIdHideDuplicatesBox, L"KestrovaCheckbox")),
          "while loading the instruction lines show, the list and its headers do not");
    Check(Visible(Control(window, kIdProgress, L"KestrovaFunProgress")) &&
              !IsWindowEnabled(Button(window, kIdResetButton)) &&
              !IsWindowEnabled(Button(window, kIdRebrandButton)) &&
              WindowText(Caption(window, kIdPreviewButton)) == LoadUiString(189) &&
              LabelText(window, kIdStatusLabel) == LoadUiString(190) &&
              LabelText(window, kIdDocumentLabel).empty(),
          "while loading: progress shown, Reset and Rebrand disabled, Preview reads \"Cancel\"");
    Check(HelpWhileHovering(window, Caption(window, kIdPreviewButton)) == LoadUiString(155),
          "hovering the first button while a worker runs shows \"Cancel operation\"");
    CheckLayout(window, "main window while loading");
}

void CheckReadyState(CMainDlg& window) {
    const HWND list = Control(window, kIdList, WC_LISTVIEWW);
    const size_t results = window.Workflow().GetResultCount();
    const std::wstring status = FormatUiText(
        LoadUiString(results == 1 ? 164 : 163), std::to_wstring(results));
    Check(Visible(list) && Visible(Control(window, kIdValueHeader, L"KestrovaLinkLabel")) &&
              Visible(Control(window, kIdPageHeader, L"KestrovaLinkLabel")) &&
              Visible(Control(window, kIdHideDuplicatesLink, L"KestrovaLinkLabel")) &&
              !Visible(Control(window, kIdProgress, L"KestrovaFunProgress")),
          "when ready the list, its headers and hide duplicates show, the progress bar does not");
    Check(IsWindowEnabled(Button(window, kIdResetButton)) &&
              IsWindowEnabled(Button(window, kIdRebrandButton)) &&
              WindowText(Caption(window, kIdPreviewButton)) == LoadUiString(173),
          "when ready Reset and Rebrand are enabled and Preview reads \"Preview PDF\"");
    const PackageRecord* record = window.Workflow().GetRecord();
    Check(record != nullptr && LabelText(window, kIdDocumentLabel) == record->fileName &&
              LabelText(window, kIdStatusLabel) == status,
          "when ready the document's name and the count of results show",
          Narrow(LabelText(window, kIdStatusLabel)));
    Check(ListView_GetItemCount(list) ==
              static_cast<int>(window.Workflow().GetModel().GetRows().size()) &&
              ListView_GetItemCount(list) > 0,
          "the list has one row per listed element");
    Check(HelpWhileHovering(window, Caption(window, kIdPreviewButton)) == LoadUiString(154) &&
              HelpWhileHovering(window, Control(window, kIdHideDuplicatesBox, L"KestrovaCheckbox")) ==
                  LoadUiString(159) &&
              HelpWhileHovering(window, Control(window, kIdFindOutMoreLink, L"KestrovaLinkLabel")) ==
                  LoadUiString(160) &&
              LabelText(window, kIdHelpLabel).empty(),
          "hover help when ready: Preview, Hide Duplicates, find out more; cleared on leaving");
    const wxSize min = window.GetMinSize();
    Check(min.w >= ScaleForDpi(CMainDlg::kMinimumWidth) &&
              min.h >= ScaleForDpi(CMainDlg::kMinimumHeight),
          "the window's minimum size is at least 704 x 408 (scaled)");
}

// The columns sit under the header links, at any window size.
void CheckColumns(CMainDlg& window, const std::string& when) {
    const HWND list = Control(window, kIdList, WC_LISTVIEWW);
    RECT kind{};
    RECT page{};
    GetWindowRect(Control(window, kIdKindHeader, L"KestrovaLinkLabel"), &kind);
    GetWindowRect(Control(window, kIdPageHeader, L"KestrovaLinkLabel"), &page);
    MapWindowPoints(HWND_DESKTOP, list, reinterpret_cast<POINT*>(&kind), 2);
    MapWindowPoints(HWND_DESKTOP, list, reinterpret_cast<POINT*>(&page), 2);
    RECT client{};
    GetClientRect(list, &client);
    const int value = ListView_GetColumnWidth(list, 0);
    const int kindWidth = ListView_GetColumnWidth(list, 1);
    const int pageWidth = ListView_GetColumnWidth(list, 2);
    Check(value == kind.left && kindWidth == ScaleForDpi(33) && value + kindWidth + pageWidth <= page.right &&
              value + kindWidth + pageWidth <= client.right && pageWidth > 0,
          "the columns follow the header links " + when,
          "value " + std::to_string(value) + " kind " + std::to_string(kindWidth) + " page " +
              std::to_string(pageWidth) + "; kind header at " + std::to_string(kind.left) +
              ", page header ends at " + std::to_string(page.right));
}

// F2 on the focused row and a click on a row start the in-place edit; a cancelled
// edit keeps the value and the unchanged picture.
void CheckEditStarts(CMainDlg& window) {
    const HWND list = Control(window, kIdList, WC_LISTVIEWW);
    wchar_t before[256] = {};
    ListView_GetItemText(list, 0, 0, before, 256);
    SetFocus(list);
    ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
    SendMessageW(list, WM_KEYDOWN, VK_F2, 0);
    const HWND edit = ListView_GetEditControl(list);
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = 0;
    ListView_GetItem(list, &item);
    const int editingImage = item.iImage;
    if (edit != nullptr) {
        SetWindowTextW(edit, L"not kept");
        SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);  // the user's way to cancel
    }
    wchar_t after[256] = {};
    ListView_GetItemText(list, 0, 0, after, 256);
    ListView_GetItem(list, &item);
    Check(edit != nullptr && editingImage == kImageEditing &&
              ListView_GetEditControl(list) == nullptr && std::wstring(after) == before &&
              item.iImage == kImageUnchanged,
          "F2 edits the focused row (editing picture); a cancelled edit changes nothing",
          "edit " + std::to_string(edit != nullptr) + ", editing image " +
              std::to_string(editingImage) + ", after \"" + Narrow(after) + "\" (was \"" +
              Narrow(before) + "\"), image " + std::to_string(item.iImage));

    RECT label{};
    ListView_GetItemRect(list, 1, &label, LVIR_LABEL);
    const LPARAM at = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    HWND clicked = nullptr;
    PumpMessagesUntil(&window, [&] {
        clicked = ListView_GetEditControl(list);
        return clicked != nullptr;
    }, 3000);
    int editedRow = -1;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        item.iItem = row;
        ListView_GetItem(list, &item);
        editedRow = item.iImage == kImageEditing ? row : editedRow;
    }
    Check(clicked != nullptr && editedRow == 1 &&
              ListView_GetSelectedCount(list) == 0,
          "a click on a row edits that row, and no row stays selected",
          "edited row " + std::to_string(editedRow));
    if (clicked != nullptr) {
        SendMessageW(clicked, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

void CheckKindHelp(CMainDlg& window) {
    const HWND list = Control(window, kIdList, WC_LISTVIEWW);
    RECT kindCell{};
    ListView_GetSubItemRect(list, 0, 1, LVIR_BOUNDS, &kindCell);
    RECT valueCell{};
    ListView_GetSubItemRect(list, 0, 0, LVIR_LABEL, &valueCell);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = 0;
    ListView_GetItem(list, &item);
    const int kind = window.Workflow().GetModel().GetElement(static_cast<int>(item.lParam)).kind;
    const unsigned expected = kind == 2 ? 151 : (kind == 1 ? 152 : 175);

    Filter(window, list, WM_MOUSEMOVE,
           {(kindCell.left + kindCell.right) / 2, (kindCell.top + kindCell.bottom) / 2});
    const std::wstring overKind = LabelText(window, kIdHelpLabel);
    Filter(window, list, WM_MOUSEMOVE, {valueCell.left + 4, (valueCell.top + valueCell.bottom) / 2});
    const std::wstring overValue = LabelText(window, kIdHelpLabel);
    Filter(window, list, WM_MOUSEMOVE,
           {(kindCell.left + kindCell.right) / 2, (kindCell.top + kindCell.bottom) / 2});
    Filter(window, list, WM_MOUSELEAVE, {0, 0});
    const std::wstring left = LabelText(window, kIdHelpLabel);
    Check(overKind == LoadUiString(expected) && overValue.empty() && left.empty(),
          "over a row's kind column the help shows its kind text; elsewhere and after leaving none",
          "\"" + Narrow(overKind) + "\", \"" + Narrow(overValue) + "\", \"" + Narrow(left) + "\"");
}

BOOL CALLBACK FindPreferences(HWND hwnd, LPARAM param) {
    if (dynamic_cast<PreferencesDialog*>(wxWindowImpl::FromHwnd(hwnd)) != nullptr) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Opens Preferences through its link, picks `language` (for this run only) and
// presses OK.
void ChooseLanguage(CMainDlg& window, uint16_t language) {
    RunLater([language] {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindPreferences, reinterpret_cast<LPARAM>(&found));
        auto* dialog = dynamic_cast<PreferencesDialog*>(wxWindowImpl::FromHwnd(found));
        if (!Check(dialog != nullptr, "the Preferences link opens Preferences")) {
            return;
        }
        const HWND list = GetDlgItem(dialog->LanguagePage().GetHwnd(), kControlLanguageList);
        const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == language) {
                SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            }
        }
        CheckDlgButton(dialog->LanguagePage().GetHwnd(), kControlPersistLanguage, BST_UNCHECKED);
        for (CLinkButton* button : FindDescendants<CLinkButton>(dialog->GetHwnd())) {
            if (button->GetId() == IDOK) {
                ClickCentre(button->Caption().GetHwnd());
            }
        }
    });
    ClickCentre(Control(window, kIdPreferencesLink, L"KestrovaLinkLabel"));
}

void CheckLanguageChange(CMainDlg& window) {
    ChooseLanguage(window, kLanguageGerman);
    const bool german = GetCurrentLanguage() == kLanguageGerman;
    Check(german && WindowText(Caption(window, kIdRebrandButton)) == LoadUiString(140) &&
              WindowText(Control(window, kIdValueHeader, L"KestrovaLinkLabel")) == LoadUiString(153) &&
              WindowText(Control(window, kIdHideDuplicatesLink, L"KestrovaLinkLabel")) ==
                  LoadUiString(143) &&
              WindowText(Caption(window, kIdRebrandButton)) != L"Rebrand",
          "choosing German in Preferences re-applies the main window's texts",
          Narrow(WindowText(Caption(window, kIdRebrandButton))));
    CheckLayout(window, "main window in German");
    CheckColumns(window, "in German");
    ChooseLanguage(window, kLanguageEnglish);
    Check(GetCurrentLanguage() == kLanguageEnglish &&
              WindowText(Caption(window, kIdRebrandButton)) == L"Rebrand",
          "choosing English again brings the English texts back");
}

// Answers every message box of this thread with `button` until stopped, and counts
// the ones that read `text` and the others.
struct BoxWatch {
    std::wstring text;
    int button = IDYES;
    int asked = 0;
    int others = 0;
    bool stop = false;
    // The box is answered only once this holds.
    std::function<bool()> answerWhen = [] { return true; };
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

void WatchBoxes(std::shared_ptr<BoxWatch> watch) {
    RunLater([watch] {
        if (watch->stop) {
            return;
        }
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr && GetPropW(box, L"KestrovaAnswered") == nullptr &&
            watch->answerWhen()) {
            SetPropW(box, L"KestrovaAnswered", box);
            if (WindowText(GetDlgItem(box, 0xFFFF)) == watch->text) {
                ++watch->asked;
            } else {
                ++watch->others;
            }
            PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(watch->button), 0);
        }
        Sleep(2);
        WatchBoxes(watch);
    });
}

// Closes a loading window and confirms the question: at once (the worker is still
// running and its end closes the window), or only once the load has ended while the
// question was open (nothing else will close the window then).
void CheckCloseWhileLoading(const std::wstring& packagePath, bool afterLoad) {
    CMainDlg::Options options;
    options.packagePath = packagePath;
    options.quitOnDestroy = false;
    CMainDlg window(options);
    if (!Check(window.Create(), "another main window opens")) {
        return;
    }
    ShowWindow(window.GetHwnd(), SW_SHOW);
    auto watch = std::make_shared<BoxWatch>();
    watch->text = LoadUiString(167);
    if (afterLoad) {
        watch->answerWhen = [&window] { return window.GetUiState() == kUiReady; };
    }
    WatchBoxes(watch);
    PostMessageW(window.GetHwnd(), WM_CLOSE, 0, 0);
    const bool closed =
        PumpMessagesUntil(&window, [&window] { return window.GetHwnd() == nullptr; }, kLoadTimeoutMs);
    // Anything the closed window would still show comes now.
    PumpMessagesUntil(nullptr, [] { return false; }, 200);
    watch->stop = true;
    Check(closed && watch->asked == 1 && watch->others == 0,
          std::string("confirming cancel-and-exit ") +
              (afterLoad ? "after the load ended during the question" : "during the load") +
              " closes the window without an error message",
          "closed " + std::to_string(closed) + ", asked " + std::to_string(watch->asked) +
              ", other boxes " + std::to_string(watch->others));
    if (!closed && window.GetHwnd() != nullptr) {
        DestroyWindow(window.GetHwnd());
    }
}

}  // namespace

void RunMainWindowChecks(const std::wstring& packagePath) {
    SetLanguage(kLanguageEnglish, false);
    {
        CMainDlg::Options options;
        options.packagePath = packagePath;
        options.quitOnDestroy = false;
        CMainDlg window(options);
        if (!Check(window.Create(), "the main window opens over the packed program")) {
            return;
        }
        ShowWindow(window.GetHwnd(), SW_SHOW);
        CheckLoadingState(window);
        if (!Check(WaitReady(window), "the main window loads the document and is ready")) {
            return;
        }
        CheckReadyState(window);
        CheckLayout(window, "main window");
        CheckColumns(window, "at the start size");
        RECT r{};
        GetWindowRect(window.GetHwnd(), &r);
        SetWindowPos(window.GetHwnd(), nullptr, 0, 0, r.right - r.left + 200, r.bottom - r.top + 100,
                     SWP_NOMOVE | SWP_NOZORDER);
        CheckColumns(window, "after a resize");
        CheckLayout(window, "main window after a resize");
        CheckKindHelp(window);
        CheckEditStarts(window);
        CheckLanguageChange(window);

        ClickCentre(Caption(window, kIdExitButton));
        Check(PumpMessagesUntil(&window, [&window] { return window.GetHwnd() == nullptr; }, 5000),
              "Exit closes the main window when no worker runs");
    }
    CheckCloseWhileLoading(packagePath, false);
    CheckCloseWhileLoading(packagePath, true);
}

void ShowMainWindowForShots(const std::wstring& packagePath, const std::string& suffix) {
    CMainDlg::Options options;
    options.packagePath = packagePath;
    options.quitOnDestroy = false;
    CMainDlg window(options);
    if (!Check(window.Create(), "the main window opens" + suffix)) {
        return;
    }
    ShowWindow(window.GetHwnd(), SW_SHOW);
    if (!Check(WaitReady(window), "the main window is ready" + suffix)) {
        return;
    }
    CheckLayout(window, "main window" + suffix);
    PauseForShot("main-window" + suffix, window.GetHwnd());
}
