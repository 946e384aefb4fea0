// The program's rebranding workflow on a console: the window's side of it
// (progress, messages, the save dialog, closing) played by the command line.
// Used by 'kestrova list' and 'kestrova rebrand' on a packaged program, so
// that they run the program's own load and rebrand with its messages.
//
// The progress bar goes to the error stream when that is a terminal; the
// program's messages go there as text. Ctrl+C is the window's close button:
// the running worker is cancelled and the program "closes".
#pragma once

#include <string>
#include <vector>

#include "app/WorkflowPump.h"
#include "tools/kestrova/Cli.h"

namespace kestrova_cli {

class CConsoleHost : public CWorkflowPump {
public:
    // `outputPath` (UTF-8) answers the save dialog; empty cancels it.
    CConsoleHost(const CCliStreams& streams, std::string outputPath);
    ~CConsoleHost() override;
    CConsoleHost(const CConsoleHost&) = delete;
    CConsoleHost& operator=(const CConsoleHost&) = delete;

    CRebrandWorkflow& Workflow() { return m_workflow; }
    // Runs the window's side until the running worker's completion has been
    // handled.
    void RunToCompletion();

    // A message was shown (it is printed already).
    bool ShowedMessage() const { return m_messages > 0; }
    bool Interrupted() const { return m_interrupted; }
    bool Closed() const { return m_closed; }

    // IWorkflowHost.
    void ShowProgress(const std::wstring& text, int position) override;
    void OnUiStateChanged(int) override {}
    void OnElementsChanged() override {}
    void RequestResort() override {}
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     bool foreground) override;
    bool AskYesNo(const std::wstring&, const std::wstring&) override { return true; }
    bool ChooseOutputPath(const std::wstring& initialName, std::wstring* path) override;
    void CloseWindow() override { m_closed = true; }
    void SetFindOutMoreAddress(const std::wstring&) override {}

protected:
    void BeforeProgress(const std::wstring& text, int percent) override;

private:
    void ClearBar();

    const CCliStreams& m_streams;
    std::string m_outputPath;
    CRebrandWorkflow m_workflow;
    int m_messages = 0;
    bool m_interrupted = false;
    bool m_closed = false;
    bool m_drawn = false;
    std::wstring m_text;
    int m_position = -1;
};

}  // namespace kestrova_cli
