// The program's main window: the rebrandable elements in an editable list, the
// buttons that run the rebranding workflow, status, progress and hover help, and the
// links to the About and Preferences windows and to the web.
//
// The window is the workflow's host: a worker reaches it through a sent progress
// message (answered on the window's thread) and posted completion messages. It also
// filters the thread's messages (MessageLoop.h) for the list's in-place edit and its
// tooltip.
//
// Ownership: the object owns its window, the workflow and everything they hold.
// Window thread only, except SendProgress and PostDone, which the worker calls.
#pragma once

#include "app/RebrandWorkflow.h"
#include "ui/GdiHandles.h"
#include "ui/UiResources.h"
#include "ui/controls/Checkbox.h"
#include "ui/controls/FunProgress.h"
#include "ui/controls/Label.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/LinkLabel.h"
#include "ui/controls/Logo.h"
#include "ui/controls/Panel.h"
#include "ui/controls/StaticBitmap.h"
#include "ui/dialogs/Frame.h"
#include "ui/main/ElementList.h"
#include "ui/main/MessageLoop.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

// Window messages between the workflow's worker and the main window.
constexpr UINT UM_PROGRESS = WM_USER + 1125;      // sent: wParam text, lParam percent
constexpr UINT UM_LOAD_DONE = WM_USER + 1126;     // posted
constexpr UINT UM_REBRAND_DONE = WM_USER + 1127;  // posted
constexpr UINT UM_EXTRACT_DONE = WM_USER + 1128;  // posted
constexpr UINT UM_RESORT = WM_USER + 1134;        // posted

class CMainDlg : public CFrame, public IWorkflowHost, public CMessageFilter {
public:
    struct Options {
        // The packaged program whose document is shown; empty: the running program.
        std::wstring packagePath;
        // Whether destroying the window ends the thread's message loop.
        bool quitOnDestroy = true;
    };

    // Size the window starts with and never goes below (at 96 DPI).
    static constexpr int kMinimumWidth = 704;
    static constexpr int kMinimumHeight = 408;

    explicit CMainDlg(Options options);
    CMainDlg() : CMainDlg(Options{}) {}
    ~CMainDlg() override;

    // Builds the window and its controls and starts the workflow (the load of the
    // carried document). False, with the window gone, when the package cannot be
    // opened (its message was shown) or the window cannot be built. Not shown yet.
    bool Create();

    // CMessageFilter: ends the in-place edit when the mouse goes elsewhere, and feeds
    // the list's tooltip. Never swallows a message.
    bool PreTranslateMessage(MSG& msg) override;

    const CRebrandWorkflow& Workflow() const { return workflow_; }
    int GetUiState() const { return workflow_.GetUiState(); }
    CElementList& List() { return list_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(int id) override;
    void OnClose() override;

private:
    // IWorkflowHost.
    bool SendProgress(const std::wstring& text, int percent) override;
    void PostDone(EWorkerKind kind) override;
    void ShowProgress(const std::wstring& text, int position) override;
    void OnUiStateChanged(int state) override;
    void OnElementsChanged() override;
    void RequestResort() override;
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     bool foreground) override;
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    bool ChooseOutputPath(const std::wstring& initialName, std::wstring* path) override;
    void CloseWindow() override;
    void SetFindOutMoreAddress(const std::wstring& address) override;

    bool OnCreate();
    bool BuildControls();
    void BuildLayout();
    void SetUpLink(CLinkLabel& link, HWND parent, int id, HFONT font, COLORREF colour,
                   COLORREF hot);
    void SetUpLabel(CLabel& label, HWND parent, int id, HFONT font, COLORREF colour,
                    UINT format = 0);
    bool SetUpButton(CLinkButton& button, int id, unsigned face);
    void CreateTooltip();

    // Every text of the window in the current language, then the layout.
    void ApplyTexts();
    // Lays the window out, enlarging it when its content needs more room.
    void RunLayout();
    void UpdateColumnWidths();
    void UpdateSortArrows();
    void FillList();
    void RefreshHelp();
    void SetHelpText(const std::wstring& text);

    LRESULT OnNotifyMessage(const NMHDR& header);
    LRESULT OnListNotify(const NMHDR& header);
    void OnClick(int id);
    void OnHover(int id, bool enter);
    void OnListMouse(const MSG& msg);
    void EndWorkerTraffic();

    Options options_;
    UiResources resources_;
    ScopedBrush greyBrush_;  // behind the document's name and the status
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;

    CLogo topBar_;
    CLabel title_;
    CLinkLabel about_;
    CLinkLabel preferences_;
    CPanel infoPanel_;
    CLabel document_;
    CLabel status_;
    CStaticBitmap startPanel_;
    std::array<CLabel, 4> instructions_;
    CStaticBitmap listPanel_;
    CLogo headerBand_;
    CLinkLabel valueHeader_;
    CLinkLabel kindHeader_;
    CLinkLabel pageHeader_;
    std::array<CStaticBitmap, 3> arrows_;  // value, kind, page
    CElementList list_;
    CCheckbox hideBox_;
    CLinkLabel hideLink_;
    CLinkButton preview_;
    CLinkButton reset_;
    CLinkButton rebrand_;
    CLinkButton exit_;
    CLogo bottomBar_;
    CLabel help_;
    CFunProgress progress_;
    CLinkLabel findOutMore_;
    HWND tooltip_ = nullptr;

    bool controlsBuilt_ = false;
    int hoveredId_ = 0;
    int tipRow_ = -1;
    bool trackingList_ = false;
    bool inLabelEdit_ = false;
    bool refillPending_ = false;

    // The window the worker talks to; null once the window is going away. A send in
    // flight is waited for (while answering it) before the workflow goes.
    std::mutex sendMutex_;
    std::condition_variable sendDone_;
    HWND workerTarget_ = nullptr;
    bool sending_ = false;

    // Last member: destroyed first, after the window (see the destructor).
    CRebrandWorkflow workflow_;
};
