/*
 * Plays the window's side of the rebranding workflow on a console: the workflow calls back into
 * this host for progress, messages, the save path and closing, while the pump drives it until the
 * worker finishes. The host remembers the bar it last drew, so it redraws only on change and
 * blanks the line before any message and at the end. Ctrl+C, checked before each progress update,
 * asks the workflow to close once.
 */
#include "tools/kestrova/ConsoleHost.h"

#include <cstdio>
#include <string>
#include <utility>

#include "pdf/document/FileIo.h"
#include "tools/kestrova/CliShared.h"
#include "tools/kestrova/Platform.h"

namespace kestrova_cli {

CConsoleHost::CConsoleHost(const CCliStreams& streams, std::string outputPath)
    : m_streams(streams), m_outputPath(std::move(outputPath)), m_workflow(this) {
    Attach(&m_workflow);
}

CConsoleHost::~CConsoleHost() {
    // A worker still waiting for an answer is told to stop; the workflow
    // then joins it.
    Shutdown();
    ClearBar();
}

void CConsoleHost::RunToCompletion() {
    PumpUntilDone();
    ClearBar();
}

void CConsoleHost::BeforeProgress(const std::wstring&, int) {
    // m_interrupted makes the close request happen only once, however many progress updates follow
    // the Ctrl+C.
    if (!m_interrupted && WasInterrupted()) {
        m_interrupted = true;
        m_workflow.RequestClose();  // answered "yes": cancel and exit
    }
}

void CConsoleHost::ShowProgress(const std::wstring& text, int position) {
    // Unchanged text and position skip the redraw, so repeated updates at the same percent write
    // nothing.
    if (!m_streams.progressBar || (text == m_text && position == m_position)) {
        return;
    }
    m_text = text;
    m_position = position;
    DrawProgressBar(m_streams, WideToUtf8(text, 0xFFFD), position);
    m_drawn = true;
}

void CConsoleHost::ClearBar() {
    if (m_drawn) {
        ClearProgressBar(m_streams);
        m_drawn = false;
        m_text.clear();
        m_position = -1;
    }
}

void CConsoleHost::ShowMessage(const std::wstring& text, const std::wstring&, bool) {
    ClearBar();
    ++m_messages;
    // What went wrong first, as the log has it; then the program's message.
    std::string failure = m_workflow.GetLastFailure();
    if (failure.empty() && m_workflow.GetUiState() == kUiNoDocument) {
        // The package itself was refused at the start.
        const EmbeddedPackage& package = m_workflow.GetPackage();
        if (!package.GetOpenError().empty()) {
            failure = std::string(kPackageOpenLocation) + " : " + package.GetOpenError();
        } else if (package.GetRecordCount() != 1) {
            failure = std::string(kPackageOpenLocation) + " : The program carries " +
                      std::to_string(package.GetRecordCount()) + " documents instead of one";
        }
    }
    if (!failure.empty()) {
        // A log entry such as "load : bad xref" splits into location "load" and message "bad
        // xref"; the +3 skips the separator.
        const size_t split = failure.find(" : ");
        if (split == std::string::npos) {
            PrintError(m_streams, "kestrova", failure);
        } else {
            PrintError(m_streams, failure.substr(0, split), failure.substr(split + 3));
        }
    }
    std::wstring plain;
    // Carriage returns are dropped so "\r\n" line breaks print as single newlines.
    for (const wchar_t c : text) {
        if (c != L'\r') {
            plain += c;
        }
    }
    std::fprintf(m_streams.err, "%s\n", WideToUtf8(plain, 0xFFFD).c_str());
}

bool CConsoleHost::ChooseOutputPath(const std::wstring&, std::wstring* path) {
    if (m_outputPath.empty()) {
        // Without an output path the save dialog counts as cancelled.
        return false;
    }
    *path = ::Utf8ToWide(m_outputPath);
    return true;
}

}  // namespace kestrova_cli
