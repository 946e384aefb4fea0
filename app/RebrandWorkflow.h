// The rebranding workflow behind the main window: opens the package the
// program carries, loads its document on a worker thread, lists the
// rebrandable elements, and runs the two output operations (a copy of the
// unbranded document, and the rebrand) on the same worker slot.
//
// Threads: every public member except the callback runs on the host's thread
// (the window's thread). A worker reaches the host only through
// IWorkflowHost::SendProgress (synchronous: the host calls OnProgressMessage
// on its own thread and returns the answer) and IWorkflowHost::PostDone
// (asynchronous: the host later calls the completion handler on its own
// thread).
// Only one worker exists at a time.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/ElementModel.h"
#include "app/ProductWebSite.h"
#include "app/EmbeddedPackage.h"
#include "app/WorkerThread.h"
#include "pdf/document/PdfDocument.h"

// ui states
enum EUiState {
    kUiConstructed = 0,
    kUiNoDocument = 1,
    kUiLoading = 2,
    kUiReady = 3,
    kUiRebranding = 4,
    kUiSavingUnbranded = 5,
};

enum EWorkerKind {
    kWorkerLoad = 0,
    kWorkerRebrand = 1,
    kWorkerSaveUnbranded = 2,
};

// Message texts and captions (string ids).
constexpr unsigned kTextLoadFailed = 148;
constexpr unsigned kTextRebrandFailed = 149;
constexpr unsigned kTextExtractFailed = 135;
constexpr unsigned kTextErrorCaption = 161;
constexpr unsigned kTextStartLoadFailed = 162;
constexpr unsigned kTextCancelAndExit = 167;
constexpr unsigned kTextWarningCaption = 168;
constexpr unsigned kTextStarting = 169;
constexpr unsigned kTextDone = 170;
// Shown when a load found nothing (or failed before its search): not a string
// resource.
extern const wchar_t kNoTagsMessage[];

// The "find out more" link: kProductWebSite, this path and the package's
// affiliate identifier.
constexpr wchar_t kFindOutMorePath[] = L"/OndrelEdition/?affId=";
// Characters of the save dialog's file buffer, its terminating zero included:
// the initial file names are cut to fit.
constexpr size_t kFileNameBufferChars = 260;

// What the workflow needs from the window that owns it (or from the console
// program that stands in for it).
class IWorkflowHost {
public:
    // Worker thread. Delivers (text, percent) to OnProgressMessage on the
    // host's thread and waits for its answer; false stops the worker.
    virtual bool SendProgress(const std::wstring& text, int percent) = 0;
    // Worker thread, as the worker's last act. The host must call
    // the matching OnLoadDone, OnRebrandDone or OnExtractDone on
    // its own thread later (never from inside this call).
    virtual void PostDone(EWorkerKind kind) = 0;

    // Host thread, below.
    // The status text and the progress position (0-100) of the running
    // operation; the window redraws at once.
    virtual void ShowProgress(const std::wstring& text, int position) = 0;
    // The ui state changed: buttons, panels, labels follow it.
    virtual void OnUiStateChanged(int state) = 0;
    // The elements were built (or rebuilt): fill the list from the model.
    virtual void OnElementsChanged() = 0;
    // The rows must be sorted again (sorted by value and a value changed).
    virtual void RequestResort() = 0;
    // A message box with an error caption; `foreground` asks for
    // MB_SETFOREGROUND.
    virtual void ShowMessage(const std::wstring& text, const std::wstring& caption,
                             bool foreground) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::wstring& text, const std::wstring& caption) = 0;
    // The save dialog, starting at `initialName`; false when the user
    // cancelled it.
    virtual bool ChooseOutputPath(const std::wstring& initialName, std::wstring* path) = 0;
    // Close the window (ends the program).
    virtual void CloseWindow() = 0;
    // The "find out more" link's address.
    virtual void SetFindOutMoreAddress(const std::wstring& address) = 0;

    virtual ~IWorkflowHost() = default;
};

class CRebrandWorkflow : private IPdfDocumentCallback {
public:
    explicit CRebrandWorkflow(IWorkflowHost* host);
    // Cancels and joins a running worker.
    ~CRebrandWorkflow() override;
    CRebrandWorkflow(const CRebrandWorkflow&) = delete;
    CRebrandWorkflow& operator=(const CRebrandWorkflow&) = delete;

    // At window creation: opens the package at `executablePath` and starts
    // the load worker. False (after showing its message) makes window
    // creation fail.
    bool StartWorkflow(const std::wstring& executablePath);
    // As StartWorkflow, over a program image already in memory (borrowed:
    // it must outlive the workflow). For the command-line program and tests.
    bool StartWorkflowImage(const unsigned char* image, size_t size);

    // Handler of the progress message: maps the step's percent onto the whole
    // operation, shows it, and answers whether the worker goes on.
    bool OnProgressMessage(const std::wstring& text, int percent);
    // Handlers of the three completion messages (IWorkflowHost::PostDone).
    void OnLoadDone();
    void OnRebrandDone();
    void OnExtractDone();

    // The list's operations.
    void EditValue(int elementIndex, const std::wstring* newText);  // null: edit cancelled
    void SetHideDuplicates(bool on);
    void ResetValues();
    // A new sort order (CElementModel::NextSortOrder gives it for a click on
    // a column header); the rows are sorted.
    void SetSortOrder(int order);
    void Resort();

    // The two output commands and closing.
    void SaveUnbranded();  // cancels the running worker when not ready
    void Rebrand();
    // True when the window may close now.
    bool RequestClose();

    int GetUiState() const { return m_uiState; }
    bool IsWorkerRunning() const { return m_worker.IsRunning(); }
    const CElementModel& GetModel() const { return m_model; }
    CElementModel& GetModel() { return m_model; }
    const EmbeddedPackage& GetPackage() const { return m_package; }
    const PackageRecord* GetRecord() const;  // null before a package opened
    size_t GetResultCount() const { return m_results.size(); }
    bool IsSignedProducer() const { return m_signedProducer; }
    const std::wstring& GetOutputPath() const { return m_outputPath; }
    // Whether the last worker completed its operation (valid after its
    // completion handler ran).
    bool HasSucceeded() const { return m_succeeded; }
    // "location : message" (or what stands for it) of the last worker's
    // failure, as logged; empty when it did not fail.
    const std::string& GetLastFailure() const { return m_failure; }
    // The requests of the last rebrand.
    const CPdfReplacementRequests& GetRequests() const { return m_requests; }
    // The address the "find out more" link opens.
    const std::wstring& GetFindOutMoreAddress() const { return m_findOutMore; }

private:
    // IPdfDocumentCallback, called on the worker thread by the document.
    bool OnProgress(const char* phase, int percent) override;
    bool OnPasswordRequest(CPdfDocument* document, std::string& password) override;

    bool StartWithPackage();
    bool StartWorker(EWorkerKind kind);
    void RunWorker(EWorkerKind kind);
    void LoadWorker();
    void RebrandWorker();
    void SaveUnbrandedWorker();
    std::unique_ptr<CPdfDocument> LoadDocument();
    bool SaveDocument(CPdfDocument& document);
    void Report(unsigned textId, int percent);
    bool Cancelled() const { return m_worker.IsCancelled(); }
    void SetUiState(int state);
    // Completion of the rebrand or the unbranded save; `failedText` is the
    // message of a run that neither succeeded nor was cancelled.
    void OnOutputDone(unsigned failedText);
    void LogFailure(const std::string& message);

    IWorkflowHost* m_host;
    int m_uiState = kUiConstructed;
    EmbeddedPackage m_package;
    CWorkerThread m_worker;
    CPdfSearchResults m_results;
    CElementModel m_model;
    CPdfReplacementRequests m_requests;
    std::wstring m_outputPath;
    std::wstring m_findOutMore;
    std::vector<bool> m_keepFlags;
    int m_sortOrder = 0;
    bool m_signedProducer = false;
    int m_totalWeight = 1;
    int m_completedWeight = 0;
    int m_stepWeight = 0;
    bool m_succeeded = false;
    bool m_closing = false;
    // Worker state besides the above: password requests of the running load,
    // whether the package's password failed to open the document, the
    // failure text.
    int m_passwordRequests = 0;
    bool m_passwordRejected = false;
    std::string m_failure;
    // "Starting" and "Done", looked up on the host's thread for the workers.
    std::wstring m_textStarting;
    std::wstring m_textDone;
    // Set while the workflow is destroyed: reports are no longer sent.
    std::atomic<bool> m_detached{false};
};
