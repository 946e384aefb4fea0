// A workflow host without a window: the worker's progress reports and
// completions queue up, and the host's thread delivers them to the workflow
// when it pumps, as a window's message loop delivers the progress and
// completion messages. The command-line program and the tests derive their
// hosts from it and supply the rest of IWorkflowHost.
//
// SendProgress blocks the worker until the host's thread has run
// OnProgressMessage for it (or Shutdown was called); PostDone only queues.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "app/RebrandWorkflow.h"

class CWorkflowPump : public IWorkflowHost {
public:
    // The workflow whose handlers the pump runs (borrowed).
    void Attach(CRebrandWorkflow* workflow) { m_workflow = workflow; }

    // Worker thread.
    bool SendProgress(const std::wstring& text, int percent) override;
    void PostDone(EWorkerKind kind) override;

    // Host thread. Delivers every progress report to OnProgressMessage
    // (after BeforeProgress) until a completion arrives, then runs its
    // handler and returns true with its kind. False when nothing completed
    // within `timeoutMs` milliseconds (negative: no limit).
    bool PumpUntilDone(EWorkerKind* kind = nullptr, long timeoutMs = -1);
    // Host thread, before the workflow goes away: a waiting report and
    // every later one is answered "stop" at once.
    void Shutdown();

protected:
    // Host thread, before a report reaches OnProgressMessage: where a host
    // presses its buttons (cancels, asks to close).
    virtual void BeforeProgress(const std::wstring& text, int percent);

private:
    CRebrandWorkflow* m_workflow = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The one report waiting for its answer (one worker at a time).
    bool m_hasReport = false;
    std::wstring m_reportText;
    int m_reportPercent = 0;
    uint64_t m_reportNumber = 0;
    uint64_t m_answeredNumber = 0;
    bool m_answer = false;
    std::deque<EWorkerKind> m_done;
    bool m_shutdown = false;
};
