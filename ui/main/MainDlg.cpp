/*
 * Runs the program's main window: in WM_CREATE it builds the child controls and their nested box
 * sizers, then starts the workflow on the package path, which is either the one given or the
 * running program's own file. The workflow drives the window through the host methods. A worker
 * thread reports progress through a blocking SendProgress guarded by sendMutex_ and announces its
 * end through PostDone, and HandleMessage turns those messages back into workflow calls on the
 * window thread. OnUiStateChanged swaps the start and list panels, enables the buttons and
 * re-applies texts and layout. List notifications and a message filter handle in-place editing,
 * row deselection, the kind tooltips and the help label.
 */
#include "ui/main/MainDlg.h"

#include "app/Language.h"
#include "app/UiFormat.h"
#include "ui/Dpi.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/PreferencesDialog.h"
#include "ui/layout/BoxSizer.h"
#include "ui/main/MainDlgRules.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Colours of the frame, labels and links; kBlue is the same value as CElementList::kText.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(0xE6, 0xE6, 0xE6);
constexpr COLORREF kNavy = RGB(0x1F, 0x3A, 0x68);
constexpr COLORREF kBlue = RGB(63, 115, 203);
constexpr COLORREF kOrange = RGB(0xF2, 0x9F, 0x3D);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kDarkGrey = RGB(0x44, 0x4C, 0x5A);

// Rebuilds the list after an edit ended (the list must not lose its rows while it
// still finishes the edit).
constexpr UINT kMsgRefillList = WM_APP + 30;

// The save dialog's file buffer, in characters.
constexpr size_t kSaveBufferLength = MAX_PATH;

// The save dialog's flags include OFN_ENABLEHOOK, which needs a hook procedure; it
// leaves every message to the dialog.
UINT_PTR CALLBACK SaveDialogHook(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The running program's full path, however long.
std::wstring ModulePath() {
    // Starts at MAX_PATH characters and doubles the buffer until the path fits: 260, 520, 1040 and
    // so on up to 33280. When the buffer is too small, GetModuleFileNameW fills all of it with a
    // truncated path, so only n < size proves the path is complete.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // The call failed; the caller then gets an empty path.
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        // Gives up at 32768 characters or more and returns empty rather than a truncated path.
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// True for down, up and double-click messages of the left, right and middle buttons, in both the
// client and the non-client area. Wheel and X-button messages are not included.
// PreTranslateMessage uses this to end an in-place edit when the user clicks elsewhere.
bool IsMouseButtonMessage(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// Lays out every window below `parent` that has a sizer of its own, parents first:
// a container whose size did not change gets no WM_SIZE, yet its content may have.
void RefreshContainers(HWND parent) {
    // Walks every descendant depth first, not just the direct children. Each adapter with a sizer
    // lays itself out before its own children are visited.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wxWindowImpl* adapter = wxWindowImpl::FromHwnd(child);
        if (adapter != nullptr && adapter->GetSizer() != nullptr) {
            adapter->RefreshLayout();
        }
        RefreshContainers(child);
    }
}

}  // namespace

// The grey brush is made once here and later serves as the info panel's background. The workflow
// gets this object as its host.
CMainDlg::CMainDlg(Options options)
    : options_(std::move(options)),
      greyBrush_(CreateSolidBrush(kLightGrey)),
      workflow_(this) {}

// Destroying the window runs WM_DESTROY, which clears workerTarget_. EndWorkerTraffic then waits
// out any SendProgress still in flight, including when the window was already gone. Only after
// that do the members go.
CMainDlg::~CMainDlg() {
    if (hwnd_ != nullptr) {
        ::DestroyWindow(hwnd_);  // WM_DESTROY stops the worker's traffic
    }
    EndWorkerTraffic();
    // The icons came from LoadImageW in OnCreate and belong to this object; they are freed only
    // after the window that showed them is gone.
    if (bigIcon_ != nullptr) {
        DestroyIcon(bigIcon_);
    }
    if (smallIcon_ != nullptr) {
        DestroyIcon(smallIcon_);
    }
    // workflow_ goes first of the members: it cancels and joins a worker still
    // running, which can no longer reach the window.
}

bool CMainDlg::Create() {
    // CreateFrame dispatches WM_CREATE, which runs OnCreate; its result decides this call.
    if (!CreateFrame(nullptr, LoadUiString(133),
                     WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                     WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, kWhite)) {
        return false;  // WM_CREATE failed: the workflow did not start
    }
    // At the minimum size (or what the content needs), centred on the work area.
    RunLayout();
    // The first RunLayout has raised the minimum to what the sizers need, and the window is then
    // placed at exactly that size. For example, a 1920-pixel-wide work area and min.w 800 give x =
    // (1920 - 800) / 2 = 560. A minimum wider than the work area clamps x to area.left.
    const wxSize min = GetMinSize();
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int x = std::max(static_cast<int>(area.left),
                           static_cast<int>(area.left + (area.right - area.left - min.w) / 2));
    const int y = std::max(static_cast<int>(area.top),
                           static_cast<int>(area.top + (area.bottom - area.top - min.h) / 2));
    SetWindowPos(hwnd_, nullptr, x, y, min.w, min.h, SWP_NOZORDER | SWP_NOACTIVATE);
    // Lays the controls out again for the size just set.
    RunLayout();
    return true;
}

bool CMainDlg::OnCreate() {
    {
        // Set under the lock because the worker reads workerTarget_ in SendProgress and PostDone.
        // It is set before the workflow starts, so the first report already has a target.
        std::lock_guard<std::mutex> lock(sendMutex_);
        workerTarget_ = hwnd_;
    }
    // The starting minimum; after this RunLayout only ever raises it.
    SetMinSize(ScaleForDpi(kMinimumWidth), ScaleForDpi(kMinimumHeight));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // The same icon resource is loaded at the system's big and small icon sizes. A load that fails
    // leaves a null handle, and the matching WM_SETICON is then skipped.
    bigIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconProgram), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconProgram),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    if (bigIcon_ != nullptr) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    }
    if (smallIcon_ != nullptr) {
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    }

    // A failure here makes WM_CREATE return -1, so window creation fails and Create returns false.
    if (!BuildControls()) {
        return false;
    }
    BuildLayout();
    // Must be set before OnUiStateChanged, because that function, ApplyTexts, FillList and
    // UpdateColumnWidths all return at once while it is false.
    controlsBuilt_ = true;
    // Shows the start panel and applies every text and the layout before the workflow begins.
    OnUiStateChanged(kUiNoDocument);

    // Without an explicit package path, the program's own file is treated as the package.
    const std::wstring path = options_.packagePath.empty() ? ModulePath() : options_.packagePath;
    // This result becomes OnCreate's result, and so WM_CREATE's.
    return workflow_.StartWorkflow(path);
}

void CMainDlg::SetUpLink(CLinkLabel& link, HWND parent, int id, HFONT font, COLORREF colour,
                         COLORREF hot) {
    // Creates the link, sets its font without a redraw, sets colours for the normal and hot
    // (hover) states, and makes it draw single-line text without prefix processing.
    link.Create(parent, id);
    SendMessageW(link.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    link.SetTextColour(colour);
    link.SetHotTextColour(hot);
    link.SetFormat(DT_SINGLELINE | DT_NOPREFIX);
}

void CMainDlg::SetUpLabel(CLabel& label, HWND parent, int id, HFONT font, COLORREF colour,
                          UINT format) {
    // DT_NOPREFIX is always added, so an ampersand in a loaded text shows as itself instead of
    // marking a mnemonic.
    label.Create(parent, id);
    SendMessageW(label.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    label.SetTextColour(colour);
    label.SetFormat(format | DT_NOPREFIX);
}

bool CMainDlg::SetUpButton(CLinkButton& button, int id, unsigned face) {
    // Buttons are children of the frame itself, not of a panel, and draw their caption in the bold
    // font over the face bitmap.
    CLinkButton::CreateArgs args;
    args.parent = hwnd_;
    args.id = id;
    args.face = resources_.Bitmap(face);
    args.font = resources_.BoldFont();
    // Readable on the disabled face (kBitmapButtonDisabled), which is light grey.
    args.captionDisabledColour = RGB(0x8A, 0x94, 0xA6);
    return button.Create(args);
}

// Each panel window must exist before the controls created inside it, so creation follows the
// parent chain. Only a failed panel, list or button aborts creation with false.
bool CMainDlg::BuildControls() {
    const HFONT gui = resources_.GuiFont();
    const HFONT bold = resources_.BoldFont();
    const HFONT underlined = resources_.UnderlinedFont();

    // Top bar: the product's mark and name, the About and Preferences links.
    if (!topBar_.Create(hwnd_, 0)) {
        return false;
    }
    topBar_.SetBitmaps(resources_.Bitmap(kBitmapTopBarLeft), resources_.Bitmap(kBitmapTopBarMiddle),
                       nullptr);
    const HWND top = topBar_.GetHwnd();
    SetUpLabel(title_, top, kIdTitleLabel, resources_.HeadingFont(), kWhite, DT_SINGLELINE);
    SetUpLink(about_, top, kIdAboutLink, underlined, kWhite, kOrange);
    SetUpLink(preferences_, top, kIdPreferencesLink, underlined, kWhite, kOrange);

    // The document's name and the status, on a grey band.
    if (!infoPanel_.Create(hwnd_, 0)) {
        return false;
    }
    // The info panel paints its own grey brush instead of showing its parent through.
    infoPanel_.SetTransparent(false);
    infoPanel_.SetBackgroundBrush(greyBrush_.Get());
    SetUpLabel(document_, infoPanel_.GetHwnd(), kIdDocumentLabel, bold, kNavy,
               DT_SINGLELINE | DT_END_ELLIPSIS);
    SetUpLabel(status_, infoPanel_.GetHwnd(), kIdStatusLabel, gui, kDarkGrey,
               DT_SINGLELINE | DT_RIGHT);

    // Start panel: what the program does, while there is no list.
    if (!startPanel_.Create(hwnd_, 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) {
        return false;
    }
    startPanel_.SetBitmap(resources_.Bitmap(kBitmapStartPanel));
    for (CLabel& line : instructions_) {
        SetUpLabel(line, startPanel_.GetHwnd(), 0, gui, kNavy, DT_SINGLELINE);
    }

    // List panel: header links with their sort arrows, the list, hide duplicates.
    if (!listPanel_.Create(hwnd_, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)) {
        return false;
    }
    listPanel_.SetBitmap(resources_.Bitmap(kBitmapListPanel));
    const HWND panel = listPanel_.GetHwnd();
    if (!headerBand_.Create(panel, 0)) {
        return false;
    }
    headerBand_.SetBitmaps(nullptr, resources_.Bitmap(kBitmapHeaderBand), nullptr);
    const HWND band = headerBand_.GetHwnd();
    SetUpLink(valueHeader_, band, kIdValueHeader, bold, kNavy, kOrange);
    SetUpLink(kindHeader_, band, kIdKindHeader, bold, kNavy, kOrange);
    SetUpLink(pageHeader_, band, kIdPageHeader, bold, kNavy, kOrange);
    // The ascending arrow's size reserves the room for every arrow slot, with 10 by 6 used when
    // the size is unknown.
    const SIZE arrow = GetBitmapSize(resources_.Bitmap(kBitmapSortAscending));
    // arrows_[0], [1] and [2] sit after the value, kind and page headers in BuildLayout;
    // UpdateSortArrows relies on that order.
    for (CStaticBitmap& a : arrows_) {
        a.Create(band, 0);
        // The same room with and without a picture, so the headers never move.
        a.SetMinSize(ScaleForDpi(arrow.cx > 0 ? arrow.cx : 10), ScaleForDpi(arrow.cy > 0 ? arrow.cy : 6));
    }
    // The list receives the resources so it can build its image list.
    if (!list_.Create(panel, kIdList, resources_, gui)) {
        return false;
    }
    hideBox_.Create(panel, kIdHideDuplicatesBox);
    hideBox_.SetBitmaps(resources_.Bitmap(kBitmapCheckboxOn), resources_.Bitmap(kBitmapCheckboxOff));
    // Hide duplicates starts checked.
    hideBox_.SetChecked(true);
    SetUpLink(hideLink_, panel, kIdHideDuplicatesLink, gui, kNavy, kOrange);

    // Buttons.
    if (!SetUpButton(preview_, kIdPreviewButton, kBitmapButtonPreview) ||
        !SetUpButton(reset_, kIdResetButton, kBitmapButtonReset) ||
        !SetUpButton(rebrand_, kIdRebrandButton, kBitmapButtonRebrand) ||
        !SetUpButton(exit_, kIdExitButton, kBitmapButtonExit)) {
        return false;
    }

    // Bottom bar: hover help and find out more. (The progress bar has a row of its own
    // above the buttons, so that showing it never widens the window.)
    if (!bottomBar_.Create(hwnd_, 0)) {
        return false;
    }
    bottomBar_.SetBitmaps(resources_.Bitmap(kBitmapBottomBarLeft),
                          resources_.Bitmap(kBitmapBottomBarMiddle),
                          resources_.Bitmap(kBitmapBottomBarRight));
    const HWND bottom = bottomBar_.GetHwnd();
    SetUpLabel(help_, bottom, kIdHelpLabel, gui, kDarkGrey, DT_SINGLELINE | DT_END_ELLIPSIS);
    // Hover texts differ in length: the label keeps one width and never resizes the
    // window.
    help_.SetMinSize(ScaleForDpi(240), -1);
    // Created without WS_VISIBLE; OnUiStateChanged shows the progress bar only while the workflow
    // is busy.
    progress_.Create(hwnd_, kIdProgress, WS_CHILD | WS_CLIPSIBLINGS);
    progress_.SetBitmaps(resources_.Bitmap(kBitmapProgressBackground),
                         resources_.Bitmap(kBitmapProgressBlock));
    progress_.SetGeometry(5, 5, 2);
    SendMessageW(progress_.GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(bold), FALSE);
    SetUpLink(findOutMore_, bottom, kIdFindOutMoreLink, gui, kBlue, kRed);

    // Created last, because the tool is keyed by the list's window handle.
    CreateTooltip();
    return true;
}

void CMainDlg::CreateTooltip() {
    // Owned by the frame, so the system destroys it together with the frame. TTS_ALWAYSTIP shows
    // tips even when the window is inactive.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (tooltip_ == nullptr) {
        return;  // no tooltip; the help label still shows the kind texts
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the list's handle, so one tool covers the whole list. Its text starts
    // empty, and OnListMouse replaces it per row using the same hwnd and uId pair.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(list_.GetHwnd());
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CMainDlg::BuildLayout() {
    const int margin = ScaleForDpi(16);
    const int gap = ScaleForDpi(8);

    // Top bar: the name beside the mark of the left picture, the links at the right.
    auto topSizer = std::make_unique<wxBoxSizer>(kHorizontal);
    // The wide left border moves the title past the mark drawn in the left picture.
    topSizer->Add(&title_, 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(68));
    // A stretching spacer pushes the two links to the right end of the bar.
    topSizer->AddSpacer(gap, 0, 1);
    topSizer->Add(&about_, 0, kAlignCentreVertical | kBorderRight, margin);
    topSizer->Add(&preferences_, 0, kAlignCentreVertical | kBorderRight, margin);
    const SIZE topPicture = GetBitmapSize(resources_.Bitmap(kBitmapTopBarLeft));
    // The bar is at least as tall as its left picture, or 60 when that size is unknown.
    topSizer->SetMinSize(0, ScaleForDpi(topPicture.cy > 0 ? topPicture.cy : 60));
    topBar_.SetSizer(std::move(topSizer));

    auto infoSizer = std::make_unique<wxBoxSizer>(kHorizontal);
    infoSizer->Add(&document_, 1, kAlignCentreVertical | kBorderLeft | kBorderRight, margin);
    infoSizer->Add(&status_, 0, kAlignCentreVertical | kBorderRight, margin);
    infoSizer->SetMinSize(0, ScaleForDpi(30));
    // The document name keeps at least 120 pixels and takes all spare width, since its proportion
    // is 1; a longer name ends in an ellipsis.
    document_.SetMinSize(ScaleForDpi(120), -1);
    infoPanel_.SetSizer(std::move(infoSizer));

    // Start panel: the instruction lines as one left-aligned block in the middle.
    auto lines = std::make_unique<wxBoxSizer>(kVertical);
    for (CLabel& line : instructions_) {
        lines->Add(&line, 0, kBorderTop | kBorderBottom, ScaleForDpi(4));
    }
    auto startSizer = std::make_unique<wxBoxSizer>(kVertical);
    // Equal stretching spacers above and below centre the block of instructions vertically.
    startSizer->AddSpacer(0, 0, 1);
    startSizer->Add(std::move(lines), 0, kAlignCentre | kBorderAll, margin);
    startSizer->AddSpacer(0, 0, 1);
    startPanel_.SetSizer(std::move(startSizer));

    // Header band: the value header over the value column, the kind and page headers
    // at the right, and room for the list's scroll bar.
    auto headerSizer = std::make_unique<wxBoxSizer>(kHorizontal);
    // UpdateColumnWidths measures where the kind and page headers end up and sizes the list
    // columns to match, so this row decides the columns.
    headerSizer->Add(&valueHeader_, 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(4));
    headerSizer->Add(&arrows_[0], 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(4));
    headerSizer->AddSpacer(gap, 0, 1);
    headerSizer->Add(&kindHeader_, 0, kAlignCentreVertical);
    headerSizer->Add(&arrows_[1], 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(3));
    headerSizer->AddSpacer(margin, 0);
    headerSizer->Add(&pageHeader_, 0, kAlignCentreVertical);
    headerSizer->Add(&arrows_[2], 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(3));
    // Leaves room for the list's vertical scroll bar, so the page header never sits above it.
    headerSizer->AddSpacer(GetSystemMetrics(SM_CXVSCROLL) + ScaleForDpi(4), 0);
    headerSizer->SetMinSize(0, ScaleForDpi(24));
    headerBand_.SetSizer(std::move(headerSizer));

    auto hideRow = std::make_unique<wxBoxSizer>(kHorizontal);
    hideRow->Add(&hideBox_, 0, kAlignCentreVertical);
    hideRow->Add(&hideLink_, 0, kAlignCentreVertical | kBorderLeft, ScaleForDpi(6));
    auto listSizer = std::make_unique<wxBoxSizer>(kVertical);
    listSizer->Add(&headerBand_, 0, kExpand);
    // The list takes all the panel's spare height.
    listSizer->Add(&list_, 1, kExpand);
    listSizer->Add(std::move(hideRow), 0, kBorderTop | kBorderBottom, ScaleForDpi(6));
    listPanel_.SetSizer(std::move(listSizer));

    auto buttons = std::make_unique<wxBoxSizer>(kHorizontal);
    buttons->Add(&preview_, 0, kBorderRight, gap);
    buttons->Add(&reset_, 0, kBorderRight, gap);
    buttons->Add(&rebrand_, 0, kBorderRight, gap);
    // A stretching spacer separates Exit from the three action buttons.
    buttons->AddSpacer(gap, 0, 1);
    buttons->Add(&exit_);

    auto bottomSizer = std::make_unique<wxBoxSizer>(kHorizontal);
    bottomSizer->Add(&help_, 1, kAlignCentreVertical | kBorderLeft | kBorderRight, margin);
    bottomSizer->Add(&findOutMore_, 0, kAlignCentreVertical | kBorderRight, ScaleForDpi(64));
    const SIZE bottomPicture = GetBitmapSize(resources_.Bitmap(kBitmapBottomBarLeft));
    bottomSizer->SetMinSize(0, ScaleForDpi(bottomPicture.cy > 0 ? bottomPicture.cy : 40));
    bottomBar_.SetSizer(std::move(bottomSizer));

    auto root = std::make_unique<wxBoxSizer>(kVertical);
    // The start and list panels share the stretching slot, and OnUiStateChanged shows only one of
    // them. The progress bar has its own centred row between the panel and the buttons.
    root->Add(&topBar_, 0, kExpand);
    root->Add(&infoPanel_, 0, kExpand);
    root->Add(&startPanel_, 1, kExpand | kBorderLeft | kBorderRight | kBorderTop, margin);
    root->Add(&listPanel_, 1, kExpand | kBorderLeft | kBorderRight | kBorderTop, margin);
    root->Add(&progress_, 0, kAlignCentre | kBorderLeft | kBorderRight | kBorderTop, margin);
    root->Add(std::move(buttons), 0, kExpand | kBorderAll, margin);
    root->Add(&bottomBar_, 0, kExpand);
    SetSizer(std::move(root));
}

// ---------------------------------------------------------------------------
// Texts, layout and state

void CMainDlg::ApplyTexts() {
    // Called before the controls exist, this does nothing.
    if (!controlsBuilt_) {
        return;
    }
    // Resets every text in the current language, so a language change only needs this one call.
    const int state = workflow_.GetUiState();
    const std::wstring name = LoadUiString(133);
    SetWindowTextW(hwnd_, name.c_str());
    title_.SetText(name);
    about_.SetText(LoadUiString(136));
    preferences_.SetText(LoadUiString(137));

    const PackageRecord* record = workflow_.GetRecord();
    // The document name is shown only in the ready state with a record; otherwise the label is
    // empty.
    document_.SetText(state == kUiReady && record != nullptr ? record->fileName : std::wstring());
    const size_t count = workflow_.GetResultCount();
    // The string id depends on both state and result count, and the count is put into the chosen
    // text.
    status_.SetText(FormatUiText(LoadUiString(StatusStringId(state, count)), std::to_wstring(count)));

    for (size_t i = 0; i < instructions_.size(); ++i) {
        // The instruction lines use consecutive string ids, one per label.
        instructions_[i].SetText(LoadUiString(144 + static_cast<unsigned>(i)));
    }
    valueHeader_.SetText(LoadUiString(153));
    kindHeader_.SetText(LoadUiString(141));
    pageHeader_.SetText(LoadUiString(142));
    hideLink_.SetText(LoadUiString(143));

    // The preview caption has one form in the ready state and another otherwise, like its face in
    // OnUiStateChanged.
    preview_.SetCaption(LoadUiString(state == kUiReady ? 173 : 189));
    reset_.SetCaption(LoadUiString(138));
    rebrand_.SetCaption(LoadUiString(140));
    exit_.SetCaption(LoadUiString(139));
    findOutMore_.SetText(LoadUiString(134));

    // Suppresses drawing while the layout moves controls whose texts changed size. Column widths
    // and help are redone afterwards because the headers may have moved.
    LockWindowUpdate(hwnd_);
    RunLayout();
    LockWindowUpdate(nullptr);
    UpdateColumnWidths();
    RefreshHelp();
}

void CMainDlg::RunLayout() {
    wxSizer* sizer = GetSizer();
    // Does nothing before the sizer or the window exists.
    if (sizer == nullptr || hwnd_ == nullptr) {
        return;
    }
    // The minimum only grows: to what the content needs, never below where it started.
    const wxSize need = sizer->GetMinimum();
    const wxSize frame = GetNonClientSize();
    const wxSize min = GetMinSize();
    // For example, with a minimum of 800 and a need of 760 plus a 16-pixel frame, the minimum
    // stays 800; a need of 820 raises it to 836. Because the minimum never shrinks, switching to
    // shorter texts leaves the window as large as before.
    const int minW = std::max(min.w, need.w + frame.w);
    const int minH = std::max(min.h, need.h + frame.h);
    SetMinSize(minW, minH);

    RECT r{};
    GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // Only a normal window is enlarged; a maximised or minimised one keeps its size.
    if ((w < minW || h < minH) && !IsZoomed(hwnd_) && !IsIconic(hwnd_)) {
        MoveWindow(hwnd_, r.left, r.top, std::max(w, minW), std::max(h, minH), TRUE);
    }
    RefreshLayout();
    RefreshContainers(hwnd_);
    // The headers may have moved, and the columns follow them.
    UpdateColumnWidths();
}

void CMainDlg::UpdateColumnWidths() {
    // While the list is hidden (start state) nothing is measured. The columns are set once it
    // shows and the layout runs again.
    if (!controlsBuilt_ || list_.GetHwnd() == nullptr || !IsWindowVisible(list_.GetHwnd())) {
        return;
    }
    RECT kind{};
    RECT page{};
    GetWindowRect(kindHeader_.GetHwnd(), &kind);
    GetWindowRect(pageHeader_.GetHwnd(), &page);
    // The kind header's left edge and the page header's right edge are converted into list client
    // coordinates, so the columns line up under the header links.
    POINT kindLeft{kind.left, kind.top};
    POINT pageRight{page.right, page.top};
    ScreenToClient(list_.GetHwnd(), &kindLeft);
    ScreenToClient(list_.GetHwnd(), &pageRight);
    RECT client{};
    GetClientRect(list_.GetHwnd(), &client);
    list_.SetColumnWidths(ComputeColumnWidths(client.right, kindLeft.x, pageRight.x,
                                              ScaleForDpi(CElementList::kKindColumnWidth)));
}

void CMainDlg::UpdateSortArrows() {
    const int order = workflow_.GetModel().GetSortOrder();
    // Orders 0/1 sort by page, 2/3 by kind, 4/5 by value; even ones ascend.
    const size_t active = order / 2 == 0 ? 2 : (order / 2 == 1 ? 1 : 0);
    const HBITMAP arrow =
        resources_.Bitmap(order % 2 == 0 ? kBitmapSortAscending : kBitmapSortDescending);
    for (size_t i = 0; i < arrows_.size(); ++i) {
        // The other slots get no picture but keep their reserved room.
        arrows_[i].SetBitmap(i == active ? arrow : nullptr);
        InvalidateRect(arrows_[i].GetHwnd(), nullptr, FALSE);
    }
}

void CMainDlg::FillList() {
    if (!controlsBuilt_) {
        return;
    }
    // Rebuilds every row from the model, then shows its sort order.
    list_.Fill(workflow_.GetModel());
    UpdateSortArrows();
    UpdateColumnWidths();  // a scroll bar may have come or gone
}

void CMainDlg::SetHelpText(const std::wstring& text) {
    // The label is only updated when the text differs, so repeated mouse moves over the same row
    // cause no repaint.
    if (help_.GetText() != text) {
        help_.SetText(text);
    }
}

void CMainDlg::RefreshHelp() {
    // A hovered control's help wins. Without one, the label is cleared only when no kind-column
    // row is active, so a kind text set by OnListMouse stays.
    const unsigned id = HelpStringId(hoveredId_, workflow_.GetUiState());
    if (id != 0) {
        SetHelpText(LoadUiString(id));
    } else if (tipRow_ < 0) {
        SetHelpText(std::wstring());
    }
}

void CMainDlg::OnUiStateChanged(int state) {
    if (!controlsBuilt_) {
        return;
    }
    // The progress bar shows only in the three busy states. Leaving them resets it to 0, so the
    // next run starts empty.
    const bool busy = state == kUiLoading || state == kUiRebranding || state == kUiSavingUnbranded;
    const bool ready = state == kUiReady;
    progress_.Show(busy);
    if (!busy) {
        progress_.SetPos(0);
    }
    // Reset and rebrand work only in the ready state and show the disabled face otherwise. Preview
    // stays enabled in every state, and its face is the cancel bitmap outside the ready state.
    EnableWindow(reset_.GetHwnd(), ready ? TRUE : FALSE);
    EnableWindow(rebrand_.GetHwnd(), ready ? TRUE : FALSE);
    reset_.SetFace(resources_.Bitmap(ready ? kBitmapButtonReset : kBitmapButtonDisabled));
    rebrand_.SetFace(resources_.Bitmap(ready ? kBitmapButtonRebrand : kBitmapButtonDisabled));
    preview_.SetFace(resources_.Bitmap(ready ? kBitmapButtonPreview : kBitmapButtonCancel));

    // Loading still shows the start panel; from any other state on, the list panel and each of its
    // children are shown.
    const bool start = state == kUiNoDocument || state == kUiLoading;
    startPanel_.Show(start);
    listPanel_.Show(!start);
    list_.Show(!start);
    hideBox_.Show(!start);
    hideLink_.Show(!start);
    headerBand_.Show(!start);
    valueHeader_.Show(!start);
    kindHeader_.Show(!start);
    pageHeader_.Show(!start);
    for (CStaticBitmap& arrow : arrows_) {
        arrow.Show(!start);
    }
    if (start) {
        // With no active row, RefreshHelp is allowed to clear the help label again.
        tipRow_ = -1;
    }
    ApplyTexts();  // texts, layout, help
}

// ---------------------------------------------------------------------------
// The workflow's host

bool CMainDlg::SendProgress(const std::wstring& text, int percent) {
    // Runs on the worker thread. The target is read and sending_ set under the lock, but the send
    // happens outside it: SendMessageW blocks until the window thread handles UM_PROGRESS, and
    // WM_DESTROY and EndWorkerTraffic take the same mutex on that thread. Because the send is
    // synchronous, the text pointer stays valid while the window reads it.
    HWND target = nullptr;
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        if (workerTarget_ == nullptr) {
            return false;  // the window is gone: stop
        }
        target = workerTarget_;
        sending_ = true;
    }
    const LRESULT goOn = SendMessageW(target, UM_PROGRESS, reinterpret_cast<WPARAM>(text.c_str()),
                                      static_cast<LPARAM>(percent));
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        sending_ = false;
    }
    // The window's answer, 1 or 0 from OnProgressMessage, tells the worker whether to continue.
    return goOn != 0;
}

void CMainDlg::PostDone(EWorkerKind kind) {
    // A load is the default; rebrand and save-unbranded runs have messages of their own.
    UINT message = UM_LOAD_DONE;
    if (kind == kWorkerRebrand) {
        message = UM_REBRAND_DONE;
    } else if (kind == kWorkerSaveUnbranded) {
        message = UM_EXTRACT_DONE;
    }
    // Posting under the lock means workerTarget_ cannot be cleared between the check and the post;
    // PostMessageW does not wait, so holding the lock is brief.
    std::lock_guard<std::mutex> lock(sendMutex_);
    if (workerTarget_ != nullptr) {
        PostMessageW(workerTarget_, message, 0, 0);
    }
}

// Runs on the window thread. Once the target is cleared, no new send can start, and the loop only
// waits for one already begun.
void CMainDlg::EndWorkerTraffic() {
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        workerTarget_ = nullptr;
    }
    // A progress message sent just before must still be answered (with "stop", since
    // the window is gone), or the worker would wait for it for ever.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(sendMutex_);
            if (!sending_) {
                return;
            }
        }
        MSG msg;
        // Peeking with PM_QS_SENDMESSAGE processes messages sent to this thread. The wait then
        // sleeps up to 10 ms, or until a sent message arrives, before checking sending_ again.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    }
}

void CMainDlg::ShowProgress(const std::wstring& text, int position) {
    if (!controlsBuilt_) {
        return;
    }
    // The bar is repainted at once rather than at the next WM_PAINT. The layout runs again because
    // the status text may have changed width.
    status_.SetText(text);
    progress_.SetPos(position);
    RedrawWindow(progress_.GetHwnd(), nullptr, nullptr,
                 RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    RunLayout();
}

void CMainDlg::OnElementsChanged() {
    // Rows must not be rebuilt during an in-place edit, so a single refill is posted;
    // refillPending_ stops duplicate posts. The posted message is handled only after the
    // end-of-edit notification has returned.
    if (inLabelEdit_) {
        if (!refillPending_) {
            refillPending_ = true;
            PostMessageW(hwnd_, kMsgRefillList, 0, 0);
        }
        return;
    }
    FillList();
}

// Posted, so the resort runs after the current message finishes instead of inside it.
void CMainDlg::RequestResort() { PostMessageW(hwnd_, UM_RESORT, 0, 0); }

void CMainDlg::ShowMessage(const std::wstring& text, const std::wstring& caption, bool foreground) {
    // The window is brought to the foreground only when asked.
    MessageBoxW(hwnd_, text.c_str(), caption.c_str(), MB_OK | (foreground ? MB_SETFOREGROUND : 0u));
}

bool CMainDlg::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    return MessageBoxW(hwnd_, text.c_str(), caption.c_str(), MB_YESNO) == IDYES;
}

bool CMainDlg::ChooseOutputPath(const std::wstring& initialName, std::wstring* path) {
    // The proposed name comes from the package and may be of any length.
    std::vector<wchar_t> buffer(kSaveBufferLength, L'\0');
    const std::wstring fitted = FitFileNameToBuffer(initialName, buffer.size());
    std::copy(fitted.begin(), fitted.end(), buffer.begin());
    const std::wstring filter = BuildSaveFilter(LoadUiString(171), LoadUiString(172));

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = L"pdf";
    // The dialog asks before replacing a file, and a name typed without an extension gets .pdf.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER |
                OFN_ENABLESIZING;
    ofn.lpfnHook = &SaveDialogHook;
    // Cancel or an error returns false; success returns true only with a non-empty path.
    if (!GetSaveFileNameW(&ofn)) {
        return false;
    }
    // Forces a terminator at the buffer's end before the copy.
    buffer.back() = L'\0';
    *path = buffer.data();
    return !path->empty();
}

void CMainDlg::CloseWindow() {
    if (hwnd_ != nullptr) {
        ::DestroyWindow(hwnd_);
    }
}

void CMainDlg::SetFindOutMoreAddress(const std::wstring& address) {
    findOutMore_.SetAddress(address);
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CMainDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // An exception from OnCreate becomes a failed creation instead of leaving the window
        // procedure.
        try {
            return OnCreate() ? 0 : -1;
        } catch (...) {
            return -1;
        }
    case WM_DESTROY: {
        // Window-thread side of the worker handshake: from here on, SendProgress returns false and
        // PostDone posts nothing.
        std::lock_guard<std::mutex> lock(sendMutex_);
        workerTarget_ = nullptr;
        break;
    }
    case WM_NCDESTROY:
        // With quitOnDestroy, the message loop ends once the window is fully gone.
        if (options_.quitOnDestroy) {
            PostQuitMessage(0);
        }
        break;
    case WM_SIZE: {
        // The base class resizes the layout first; the columns then follow the headers' new
        // positions.
        const LRESULT result = CFrame::HandleMessage(message, wParam, lParam);
        UpdateColumnWidths();
        return result;
    }
    case WM_NOTIFY:
        if (lParam != 0) {
            return OnNotifyMessage(*reinterpret_cast<const NMHDR*>(lParam));
        }
        return 0;
    case UM_PROGRESS:
        // wParam is the worker's string pointer, copied at once; the sender is still blocked, so
        // it is valid. 1 tells the worker to go on, 0 to stop.
        return workflow_.OnProgressMessage(
                   wParam != 0 ? std::wstring(reinterpret_cast<const wchar_t*>(wParam))
                               : std::wstring(),
                   static_cast<int>(lParam))
                   ? 1
                   : 0;
    case UM_LOAD_DONE:
        workflow_.OnLoadDone();
        return 0;
    case UM_REBRAND_DONE:
        workflow_.OnRebrandDone();
        return 0;
    case UM_EXTRACT_DONE:
        workflow_.OnExtractDone();
        return 0;
    case UM_RESORT:
        workflow_.Resort();
        return 0;
    case kMsgRefillList:
        // The flag is cleared before filling, so a change during a later edit posts a new refill.
        refillPending_ = false;
        FillList();
        return 0;
    default:
        break;
    }
    return CFrame::HandleMessage(message, wParam, lParam);
}

void CMainDlg::OnCommand(int) {
    // Enter and Escape have no meaning here; the buttons notify instead.
}

void CMainDlg::OnClose() {
    // The window is destroyed only when the workflow agrees to close.
    if (workflow_.RequestClose() && hwnd_ != nullptr) {
        ::DestroyWindow(hwnd_);
    }
}

LRESULT CMainDlg::OnNotifyMessage(const NMHDR& header) {
    // Notifications from the list are recognised by window handle and handled first.
    if (controlsBuilt_ && header.hwndFrom == list_.GetHwnd() && list_.GetHwnd() != nullptr) {
        return OnListNotify(header);
    }
    const int id = static_cast<int>(header.idFrom);
    // Only the controls of this window, by id and window, so that a tooltip or any
    // other window's notification is never taken for a click.
    if (header.hwndFrom == nullptr || GetDlgCtrlID(header.hwndFrom) != id ||
        GetAncestor(header.hwndFrom, GA_ROOT) != hwnd_) {
        return 0;
    }
    switch (header.code) {
    case kNotifyClick:
        OnClick(id);
        break;
    case kNotifyHoverEnter:
        OnHover(id, true);
        break;
    case kNotifyHoverLeave:
        OnHover(id, false);
        break;
    default:
        break;
    }
    return 0;
}

// Exit posts WM_CLOSE, so it goes through OnClose and RequestClose like the title-bar close. Reset
// and rebrand check the ready state again here.
void CMainDlg::OnClick(int id) {
    switch (id) {
    case kIdPreviewButton:
        workflow_.SaveUnbranded();
        break;
    case kIdResetButton:
        if (workflow_.GetUiState() == kUiReady) {
            workflow_.ResetValues();
        }
        break;
    case kIdExitButton:
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    case kIdRebrandButton:
        if (workflow_.GetUiState() == kUiReady) {
            workflow_.Rebrand();
        }
        break;
    case kIdHideDuplicatesLink:
        // The link toggles the box and reports the new state; a click on the box itself reports
        // the state it already switched to.
        hideBox_.SetChecked(!hideBox_.IsChecked());
        workflow_.SetHideDuplicates(hideBox_.IsChecked());
        break;
    case kIdHideDuplicatesBox:
        workflow_.SetHideDuplicates(hideBox_.IsChecked());
        break;
    case kIdValueHeader:
    case kIdKindHeader:
    case kIdPageHeader: {
        // The next order comes from the current order and the clicked column.
        const int column = id == kIdValueHeader ? kColumnValue
                                                : (id == kIdKindHeader ? kColumnKind : kColumnPage);
        workflow_.SetSortOrder(
            CElementModel::NextSortOrder(workflow_.GetModel().GetSortOrder(), column));
        break;
    }
    case kIdAboutLink: {
        CAboutDlg about(resources_, workflow_.GetFindOutMoreAddress());
        about.DoModal(hwnd_);
        break;
    }
    case kIdPreferencesLink: {
        // Texts are re-applied only when the language changed and the window still exists after
        // the modal dialog.
        const uint16_t before = GetCurrentLanguage();
        PreferencesDialog preferences(resources_);
        preferences.DoModal(hwnd_);
        if (GetCurrentLanguage() != before && hwnd_ != nullptr) {
            ApplyTexts();
        }
        break;
    }
    default:
        break;
    }
}

void CMainDlg::OnHover(int id, bool enter) {
    // Only ids from kIdPreviewButton to kIdFindOutMoreLink count for hover help.
    if (id < kIdPreviewButton || id > kIdFindOutMoreLink) {
        return;
    }
    if (enter) {
        hoveredId_ = id;
    } else if (hoveredId_ == id) {
        hoveredId_ = 0;
    }
    RefreshHelp();
}

LRESULT CMainDlg::OnListNotify(const NMHDR& header) {
    switch (header.code) {
    case LVN_BEGINLABELEDITW: {
        const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
        // While this is set, OnElementsChanged defers refills until LVN_ENDLABELEDITW.
        inLabelEdit_ = true;
        list_.SetRowImage(info.item.iItem, kImageEditing);
        return FALSE;  // the edit may start
    }
    case LVN_ENDLABELEDITW: {
        const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header);
        const int row = info.item.iItem;
        const int element = list_.GetElementOfRow(row);
        if (element >= 0 && element < workflow_.GetModel().GetCount()) {
            // A null text means the edit was cancelled; EditValue is then told so with nullptr.
            if (info.item.pszText != nullptr) {
                const std::wstring text(info.item.pszText);
                workflow_.EditValue(element, &text);
            } else {
                workflow_.EditValue(element, nullptr);
            }
            const bool changed = workflow_.GetModel().GetElement(element).IsChanged();
            // The row image afterwards follows the model's changed flag, replacing the editing
            // image.
            list_.SetRowImage(row, changed ? kImageChanged : kImageUnchanged);
        }
        inLabelEdit_ = false;
        return TRUE;  // the list takes the new text
    }
    case LVN_ITEMCHANGED: {
        const auto& info = reinterpret_cast<const NMLISTVIEW&>(header);
        // Any row that becomes selected is deselected at once.
        if ((info.uChanged & LVIF_STATE) != 0 && (info.uNewState & LVIS_SELECTED) != 0 &&
            info.iItem >= 0) {
            list_.ClearSelection(info.iItem);  // rows never stay selected
        }
        return 0;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
        const auto& info = reinterpret_cast<const NMITEMACTIVATE&>(header);
        list_.EditRow(list_.HitTestRow(info.ptAction));
        return 0;
    }
    case LVN_KEYDOWN: {
        const auto& info = reinterpret_cast<const NMLVKEYDOWN&>(header);
        // Enter or F2 starts editing the focused row.
        if (info.wVKey == VK_RETURN || info.wVKey == VK_F2) {
            list_.EditRow(list_.GetFocusedRow());
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Message filter

bool CMainDlg::PreTranslateMessage(MSG& msg) {
    // Sees messages before dispatch and always returns false, so no message is ever swallowed.
    if (!controlsBuilt_ || hwnd_ == nullptr || list_.GetHwnd() == nullptr) {
        return false;
    }
    const HWND listHwnd = list_.GetHwnd();
    const HWND edit = list_.GetEditControl();
    if (edit != nullptr && msg.hwnd != edit && IsMouseButtonMessage(msg.message)) {
        // A click anywhere else ends the edit (and keeps the value typed so far).
        SetFocus(listHwnd);
    }
    // Mouse messages and WM_MOUSELEAVE for the list go to OnListMouse before the list receives
    // them.
    if (msg.hwnd == listHwnd &&
        ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
         msg.message == WM_MOUSELEAVE)) {
        OnListMouse(msg);
    }
    return false;
}

void CMainDlg::OnListMouse(const MSG& msg) {
    // The tooltip learns about the mouse only through these relayed messages, because the tool was
    // added without subclassing.
    if (tooltip_ != nullptr && msg.message != WM_MOUSELEAVE) {
        MSG relay = msg;
        SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
    if (msg.message == WM_MOUSELEAVE) {
        // Tracking is marked off so the next move arms it again. The help is cleared first, and
        // RefreshHelp then restores a hovered control's text if there is one.
        trackingList_ = false;
        tipRow_ = -1;
        SetHelpText(std::wstring());
        RefreshHelp();
        return;
    }
    if (msg.message != WM_MOUSEMOVE) {
        return;
    }
    if (!trackingList_) {
        // TME_LEAVE delivers only one WM_MOUSELEAVE; trackingList_ records whether it is armed.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = list_.GetHwnd();
        trackingList_ = TrackMouseEvent(&track) != FALSE;
    }
    const POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    // The tip text is recomputed only when the row under the kind column changes.
    const int row = list_.HitTestKindColumn(pt);
    if (row == tipRow_) {
        return;
    }
    tipRow_ = row;
    std::wstring text;
    const int element = list_.GetElementOfRow(row);
    // A row with a valid element gets its kind's text; anything else resets tipRow_ to -1 with
    // empty text.
    if (row >= 0 && element >= 0 && element < workflow_.GetModel().GetCount()) {
        text = LoadUiString(KindTipStringId(workflow_.GetModel().GetElement(element).kind));
    } else {
        tipRow_ = -1;
    }
    if (tooltip_ != nullptr) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd_;
        tool.uId = reinterpret_cast<UINT_PTR>(list_.GetHwnd());
        // Writing &text[0] gives a writable pointer even for an empty string. Empty text also pops
        // any tip that is showing.
        tool.lpszText = &text[0];
        SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        if (text.empty()) {
            SendMessageW(tooltip_, TTM_POP, 0, 0);
        }
    }
    // The kind text goes to the help label only while no control is hovered, so a control's help
    // is never overwritten.
    if (hoveredId_ == 0) {
        SetHelpText(text);
    }
}
