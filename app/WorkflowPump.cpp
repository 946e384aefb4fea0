#include "app/WorkflowPump.h"

#include <chrono>

bool CWorkflowPump::SendProgress(const std::wstring& text, int percent) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_shutdown) {
        return false;
    }
    const uint64_t number = ++m_reportNumber;
    m_reportText = text;
    m_reportPercent = percent;
    m_hasReport = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&]() { return m_shutdown || m_answeredNumber == number; });
    return m_answeredNumber == number && m_answer;
}

void CWorkflowPump::PostDone(EWorkerKind kind) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_done.push_back(kind);
    m_changed.notify_all();
}

void CWorkflowPump::BeforeProgress(const std::wstring&, int) {}

bool CWorkflowPump::PumpUntilDone(EWorkerKind* kind, long timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_hasReport) {
            m_hasReport = false;
            const std::wstring text = m_reportText;
            const int percent = m_reportPercent;
            const uint64_t number = m_reportNumber;
            lock.unlock();
            BeforeProgress(text, percent);
            const bool answer =
                m_workflow != nullptr && m_workflow->OnProgressMessage(text, percent);
            lock.lock();
            m_answer = answer;
            m_answeredNumber = number;
            m_changed.notify_all();
            continue;
        }
        if (!m_done.empty()) {
            const EWorkerKind done = m_done.front();
            m_done.pop_front();
            lock.unlock();
            if (kind != nullptr) {
                *kind = done;
            }
            if (m_workflow != nullptr) {
                switch (done) {
                case kWorkerLoad:
                    m_workflow->OnLoadDone();
                    break;
                case kWorkerRebrand:
                    m_workflow->OnRebrandDone();
                    break;
                case kWorkerSaveUnbranded:
                    m_workflow->OnExtractDone();
                    break;
                }
            }
            return true;
        }
        if (timeoutMs < 0) {
            m_changed.wait(lock);
        } else if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
                   !m_hasReport && m_done.empty()) {
            return false;
        }
    }
}

void CWorkflowPump::Shutdown() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
    m_changed.notify_all();
}
