// The rebranding workflow: package, load worker, element list, rebrand and
// unbranded-copy workers, progress mapping and completion handling.
#include "app/RebrandWorkflow.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/ErrorLog.h"
#include "app/Language.h"
#include "pdf/document/Permissions.h"
#include "pdf/objects/Cp1252.h"
#include "pdf/objects/PdfExcpt.h"

const wchar_t kNoTagsMessage[] =
    L"Embedded font problem detected. Could not find any -8- tags in this Document after signing";

namespace {

constexpr char kLoadDocumentLocation[] = "CRebrandWorkflow::LoadDocument()";
constexpr char kReadSettingsLocation[] = "EmbeddedPackage::ReadSettings()";
constexpr char kInternalError[] = "Internal application error!";
constexpr wchar_t kRebrandedSuffix[] = L"_Rebranded.pdf";

// Load weights: one part for opening the document, ten for the searches.
constexpr int kLoadTotalWeight = 11;
constexpr int kLoadOpenWeight = 1;
constexpr int kLoadSearchWeight = 10;
// The rebrand run is weighted 2 but only ever advances one step, so its bar
// ends at one half.
constexpr int kRebrandTotalWeight = 2;

// The longest name the save dialog's buffer holds.
constexpr size_t kMaxFileNameChars = kFileNameBufferChars - 1;

// A cut at `length` that does not split a UTF-16 surrogate pair.
size_t SafeCut(const std::wstring& text, size_t length) {
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 &&
        text[length - 1] <= 0xDBFF) {
        --length;
    }
    return length;
}

// `stem` cut so that `stem` + `suffix` fits the dialog's buffer.
std::wstring FitWithSuffix(const std::wstring& stem, const std::wstring& suffix) {
    if (suffix.size() >= kMaxFileNameChars) {
        return (stem + suffix).substr(0, SafeCut(stem + suffix, kMaxFileNameChars));
    }
    const size_t room = kMaxFileNameChars - suffix.size();
    if (stem.size() <= room) {
        return stem + suffix;
    }
    return stem.substr(0, SafeCut(stem, room)) + suffix;
}

// The record's file name for the save dialog, cut to fit, its extension kept.
std::wstring UnbrandedInitialName(const std::wstring& fileName) {
    if (fileName.size() <= kMaxFileNameChars) {
        return fileName;
    }
    const size_t dot = fileName.rfind(L'.');
    if (dot == std::wstring::npos) {
        return FitWithSuffix(fileName, std::wstring());
    }
    return FitWithSuffix(fileName.substr(0, dot), fileName.substr(dot));
}

// The record's file name without directory and extension, then
// "_Rebranded.pdf", cut to fit.
std::wstring RebrandedInitialName(const std::wstring& fileName) {
    const size_t slash = fileName.find_last_of(L"\\/");
    std::wstring base = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = base.rfind(L'.');
    if (dot != std::wstring::npos) {
        base.erase(dot);
    }
    return FitWithSuffix(base, kRebrandedSuffix);
}

// Wide text in the ANSI code page (Windows-1252), a character it lacks
// written as "?".
std::string ToAnsi(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    std::string one;
    for (const wchar_t c : text) {
        if (WideToBytes(std::wstring(1, c), one)) {
            out += one;
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace

CRebrandWorkflow::CRebrandWorkflow(IWorkflowHost* host) : m_host(host) {}

CRebrandWorkflow::~CRebrandWorkflow() {
    m_detached.store(true);
    m_worker.Cancel();
    m_worker.Join();
}

const PackageRecord* CRebrandWorkflow::GetRecord() const {
    return m_package.GetRecordCount() > 0 ? &m_package.GetFirstRecord() : nullptr;
}

void CRebrandWorkflow::SetUiState(int state) {
    m_uiState = state;
    m_host->OnUiStateChanged(state);
}

// --- Start ------------------------------------------------------------------

bool CRebrandWorkflow::StartWorkflow(const std::wstring& executablePath) {
    if (m_worker.IsRunning()) {
        return false;
    }
    m_model.SetHideDuplicates(true);
    SetUiState(kUiNoDocument);
    if (!m_package.Open(executablePath)) {
        m_host->ShowMessage(LoadUiString(kTextLoadFailed), LoadUiString(kTextErrorCaption), false);
        return false;
    }
    return StartWithPackage();
}

bool CRebrandWorkflow::StartWorkflowImage(const unsigned char* image, size_t size) {
    if (m_worker.IsRunning()) {
        return false;
    }
    m_model.SetHideDuplicates(true);
    SetUiState(kUiNoDocument);
    if (!m_package.OpenImage(image, size)) {
        m_host->ShowMessage(LoadUiString(kTextLoadFailed), LoadUiString(kTextErrorCaption), false);
        return false;
    }
    return StartWithPackage();
}

bool CRebrandWorkflow::StartWithPackage() {
    if (m_package.GetRecordCount() != 1) {
        m_host->ShowMessage(LoadUiString(kTextLoadFailed), LoadUiString(kTextErrorCaption), false);
        return false;
    }
    m_findOutMore =
        std::wstring(kProductWebSite) + kFindOutMorePath + BytesToWide(m_package.GetAffiliateId());
    m_host->SetFindOutMoreAddress(m_findOutMore);

    // The elements refer to the results, which the load worker replaces.
    m_model.Clear();
    m_host->OnElementsChanged();
    if (!StartWorker(kWorkerLoad)) {
        m_host->ShowMessage(LoadUiString(kTextStartLoadFailed), LoadUiString(kTextErrorCaption),
                            false);
        return false;
    }
    SetUiState(kUiLoading);
    return true;
}

bool CRebrandWorkflow::StartWorker(EWorkerKind kind) {
    if (m_worker.IsRunning()) {
        return false;
    }
    // Texts in the current language, read here on the host's thread.
    m_textStarting = LoadUiString(kTextStarting);
    m_textDone = LoadUiString(kTextDone);
    m_succeeded = false;
    m_failure.clear();
    m_passwordRejected = false;
    m_passwordRequests = 0;
    return m_worker.Start([this, kind]() { RunWorker(kind); });
}

// --- Workers (worker thread) --------------------------------------------------

void CRebrandWorkflow::RunWorker(EWorkerKind kind) {
    std::string failure;
    bool failed = true;
    try {
        switch (kind) {
        case kWorkerLoad:
            LoadWorker();
            break;
        case kWorkerRebrand:
            RebrandWorker();
            break;
        case kWorkerSaveUnbranded:
            SaveUnbrandedWorker();
            break;
        }
        failed = false;
    } catch (const PdfExcpt& error) {
        try {
            failure = error.GetLocation() + " : " + error.GetMessage();
        } catch (...) {
            failure = kInternalError;
        }
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = kInternalError;
    }
    if (failed) {
        m_succeeded = false;
        LogFailure(failure);
    }
    m_host->PostDone(kind);
}

void CRebrandWorkflow::LogFailure(const std::string& message) {
    try {
        m_failure = message;
        const PackageRecord* record = GetRecord();
        const std::string name = record != nullptr ? ToAnsi(record->fileName) : std::string();
        AppendErrorLog(record != nullptr ? name.c_str() : nullptr, message.c_str());
    } catch (...) {
        // A log that cannot be written loses the entry.
    }
}

void CRebrandWorkflow::Report(unsigned textId, int percent) {
    if (m_detached.load() || Cancelled()) {
        return;
    }
    m_host->SendProgress(textId == kTextDone ? m_textDone : m_textStarting, percent);
}

bool CRebrandWorkflow::OnProgress(const char* phase, int percent) {
    // A cancelled run shows no more progress (encryption reports to its
    // end); the answer is "stop" as the window would give it.
    if (m_detached.load() || Cancelled()) {
        return false;
    }
    return m_host->SendProgress(BytesToWide(phase != nullptr ? phase : ""), percent);
}

bool CRebrandWorkflow::OnPasswordRequest(CPdfDocument*, std::string& password) {
    ++m_passwordRequests;
    const PackageRecord* record = GetRecord();
    if (record == nullptr || record->encrypted == 0) {
        return false;
    }
    password = record->ownerPassword;
    return true;
}

// The record's document, loaded with this workflow as its callback. Null
// when the run was stopped through the progress answer. A document that the
// package's password does not open is a failure: the document asks again
// with the same password and gives up, or the package has no password.
std::unique_ptr<CPdfDocument> CRebrandWorkflow::LoadDocument() {
    const PackageRecord& record = m_package.GetFirstRecord();
    uint32_t length = 0;
    const unsigned char* bytes = m_package.GetDocumentBytes(record, &length);
    auto document = std::make_unique<CPdfDocument>(static_cast<IPdfDocumentCallback*>(this));
    m_passwordRequests = 0;
    try {
        document->Load(bytes, length);
    } catch (...) {
        // Asked a second time: the stored password was tried and refused.
        if (m_passwordRequests > 1) {
            m_passwordRejected = true;
        }
        throw;
    }
    if (!document->IsLoaded()) {
        if (m_passwordRequests > 0 && !Cancelled()) {
            m_passwordRejected = true;
            throw PdfExcpt(kLoadDocumentLocation,
                           "Document is encrypted but the package holds no password");
        }
        return nullptr;
    }
    return document;
}

void CRebrandWorkflow::LoadWorker() {
    m_totalWeight = kLoadTotalWeight;
    m_completedWeight = 0;
    m_stepWeight = 0;
    Report(kTextStarting, 0);
    m_completedWeight += m_stepWeight;
    m_succeeded = false;
    m_stepWeight = kLoadOpenWeight;

    std::unique_ptr<CPdfDocument> document = LoadDocument();
    if (document == nullptr || Cancelled()) {
        return;
    }
    m_signedProducer = ::IsSignedProducer(document->GetProducer());
    if (Cancelled()) {
        return;
    }
    std::vector<std::wstring> strings;
    int sortOrder = 0;
    if (!m_package.ReadSettings(m_package.GetFirstRecord(), &strings, &m_keepFlags, &sortOrder)) {
        throw PdfExcpt(kReadSettingsLocation, "The package's settings block is damaged");
    }
    m_sortOrder = sortOrder;
    if (Cancelled()) {
        return;
    }
    m_completedWeight += m_stepWeight;
    m_stepWeight = kLoadSearchWeight;

    m_results.clear();
    document->SetUnmarkedResultLimit(UnmarkedResultsKept(m_keepFlags));
    if (!document->Search(m_results, WorkflowSearchRequests(), false) || Cancelled()) {
        return;
    }
    FilterResults(m_results, m_keepFlags);
    if (!m_results.empty()) {
        Report(kTextDone, 100);
        m_succeeded = true;
    }
}

void CRebrandWorkflow::RebrandWorker() {
    m_totalWeight = kRebrandTotalWeight;
    m_completedWeight = 0;
    m_stepWeight = 1;
    Report(kTextStarting, 0);
    m_succeeded = false;

    std::unique_ptr<CPdfDocument> document = LoadDocument();
    if (document == nullptr || Cancelled()) {
        return;
    }
    if (!document->Replace(m_requests) || Cancelled()) {
        return;
    }
    document->CompressAllStreams();
    if (Cancelled() || !SaveDocument(*document)) {
        return;
    }
    Report(kTextDone, 100);
    m_succeeded = true;
}

void CRebrandWorkflow::SaveUnbrandedWorker() {
    m_totalWeight = 1;
    m_completedWeight = 0;
    m_stepWeight = 1;
    Report(kTextStarting, 0);
    m_succeeded = false;

    std::unique_ptr<CPdfDocument> document = LoadDocument();
    if (document == nullptr || Cancelled() || !SaveDocument(*document)) {
        return;
    }
    Report(kTextDone, 100);
    m_succeeded = true;
}

// Encrypts as the package says and writes the output file. The document
// writes through a temporary file: a failure or a cancellation leaves no
// partial file and the old file, if any, as it was. False when the run was
// stopped (nothing written).
bool CRebrandWorkflow::SaveDocument(CPdfDocument& document) {
    const PackageRecord& record = m_package.GetFirstRecord();
    if (record.encrypted != 0) {
        CPdfPermissions permissions;
        document.GetEncryptionParameters(permissions);
        document.Encrypt(record.ownerPassword, record.userPassword, document.GetKeyBits(),
                         permissions);
        // Encryption reports progress but runs to its end: stop before writing.
        if (Cancelled()) {
            return false;
        }
    }
    document.Save(m_outputPath);
    // A stopped save resets the document.
    return document.IsLoaded() && !Cancelled();
}

// --- Host thread ------------------------------------------------------------

bool CRebrandWorkflow::OnProgressMessage(const std::wstring& text, int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    int position = 0;
    if (m_totalWeight > 0) {
        const double exact = (static_cast<double>(clamped) * m_stepWeight +
                              static_cast<double>(m_completedWeight) * 100.0) /
                             m_totalWeight;
        position = static_cast<int>(exact);
    }
    m_host->ShowProgress(text, position);
    return !m_worker.IsCancelled();
}

void CRebrandWorkflow::OnLoadDone() {
    const bool cancelled = m_worker.IsCancelled();
    m_worker.Join();
    if (!m_closing && !cancelled) {
        if (m_succeeded) {
            m_model.SetSortOrder(m_sortOrder);
            m_model.Build(m_results);
            m_host->OnElementsChanged();
            SetUiState(kUiReady);
            return;
        }
        // The package's password not opening the document is a load error
        // of the document, whatever the searches would have found.
        if (!m_results.empty() || m_passwordRejected) {
            m_host->ShowMessage(LoadUiString(kTextLoadFailed), LoadUiString(kTextErrorCaption),
                                true);
        } else {
            m_host->ShowMessage(kNoTagsMessage, LoadUiString(kTextErrorCaption), true);
        }
    }
    SetUiState(kUiNoDocument);
    m_host->CloseWindow();
}

void CRebrandWorkflow::OnRebrandDone() { OnOutputDone(kTextRebrandFailed); }

void CRebrandWorkflow::OnExtractDone() { OnOutputDone(kTextExtractFailed); }

void CRebrandWorkflow::OnOutputDone(unsigned failedText) {
    const bool cancelled = m_worker.IsCancelled();
    m_worker.Join();
    if (m_closing) {
        m_host->CloseWindow();
        return;
    }
    if (!cancelled && !m_succeeded) {
        m_host->ShowMessage(LoadUiString(failedText), LoadUiString(kTextErrorCaption), true);
    }
    SetUiState(kUiReady);
}

void CRebrandWorkflow::EditValue(int elementIndex, const std::wstring* newText) {
    if (newText == nullptr) {
        return;  // cancelled edit: the value stays
    }
    if (m_model.EditValue(elementIndex, *newText)) {
        m_host->RequestResort();
    }
}

void CRebrandWorkflow::SetHideDuplicates(bool on) {
    m_model.SetHideDuplicates(on);
    m_host->OnElementsChanged();
}

void CRebrandWorkflow::ResetValues() {
    if (m_model.GetCount() == 0) {
        return;
    }
    m_model.ResetValues();
    m_host->OnElementsChanged();
}

void CRebrandWorkflow::SetSortOrder(int order) {
    m_model.SetSortOrder(order);
    m_host->OnElementsChanged();
}

void CRebrandWorkflow::Resort() {
    m_model.Sort();
    m_host->OnElementsChanged();
}

void CRebrandWorkflow::SaveUnbranded() {
    if (m_uiState != kUiReady) {
        m_worker.Cancel();
        return;
    }
    const PackageRecord* record = GetRecord();
    std::wstring path;
    if (record == nullptr ||
        !m_host->ChooseOutputPath(UnbrandedInitialName(record->fileName), &path)) {
        return;
    }
    m_outputPath = path;
    SetUiState(kUiSavingUnbranded);
    if (!StartWorker(kWorkerSaveUnbranded)) {
        SetUiState(kUiReady);
    }
}

void CRebrandWorkflow::Rebrand() {
    // Only from the ready state: the one worker slot is free then.
    if (m_uiState != kUiReady) {
        return;
    }
    const PackageRecord* record = GetRecord();
    std::wstring path;
    if (record == nullptr ||
        !m_host->ChooseOutputPath(RebrandedInitialName(record->fileName), &path)) {
        return;
    }
    m_requests = m_model.BuildRequests(m_signedProducer);
    m_outputPath = path;
    SetUiState(kUiRebranding);
    if (!StartWorker(kWorkerRebrand)) {
        SetUiState(kUiReady);
    }
}

bool CRebrandWorkflow::RequestClose() {
    if (!m_worker.IsRunning()) {
        return true;
    }
    if (!m_host->AskYesNo(LoadUiString(kTextCancelAndExit), LoadUiString(kTextWarningCaption))) {
        return false;
    }
    // The question runs a message loop of its own: the worker may have ended
    // and been joined meanwhile, and then no completion will close the window.
    if (!m_worker.IsRunning()) {
        return true;
    }
    m_worker.Cancel();
    m_closing = true;
    return false;
}
