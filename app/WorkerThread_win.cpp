// The worker slot over Win32 threads: CreateThread, and a manual-reset event
// created non-signalled with the slot, polled with a zero-timeout wait.
#include "app/WorkerThread.h"

#include <mutex>
#include <utility>

#include <windows.h>

#include "pdf/objects/SmallBlocks.h"

struct CWorkerThread::Impl {
    // Guards the thread handle and id: a routine that joins its own slot may
    // run before Start has stored them.
    std::mutex mutex;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE cancelEvent = nullptr;

    // The start routine. It owns the routine handed to it, so that the slot
    // can be cleared or reused while a thread that was not waited for still
    // runs its routine.
    static DWORD WINAPI ThreadStart(LPVOID argument) {
        const CSmallBlockScope blocks;
        std::unique_ptr<std::function<void()>> routine(
            static_cast<std::function<void()>*>(argument));
        // Nothing may leave a thread procedure.
        try {
            (*routine)();
        } catch (...) {
        }
        return 0;
    }
};

CWorkerThread::CWorkerThread() : m_impl(std::make_unique<Impl>()) {
    m_impl->cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CWorkerThread::~CWorkerThread() {
    Cancel();
    Join();
    if (m_impl->cancelEvent != nullptr) {
        CloseHandle(m_impl->cancelEvent);
    }
}

bool CWorkerThread::Start(std::function<void()> routine) {
    const std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Without its event a worker could never be cancelled: refuse to start.
    if (m_impl->thread != nullptr || m_impl->cancelEvent == nullptr || !routine) {
        return false;
    }
    ResetEvent(m_impl->cancelEvent);
    std::unique_ptr<std::function<void()>> owned;
    try {
        owned = std::make_unique<std::function<void()>>(std::move(routine));
    } catch (...) {
        return false;
    }
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Impl::ThreadStart, owned.get(), 0, &threadId);
    if (thread == nullptr) {
        return false;
    }
    owned.release();  // the thread owns it now
    m_impl->thread = thread;
    m_impl->threadId = threadId;
    return true;
}

void CWorkerThread::Cancel() {
    if (m_impl->cancelEvent != nullptr) {
        SetEvent(m_impl->cancelEvent);
    }
}

bool CWorkerThread::IsCancelled() const {
    return m_impl->cancelEvent != nullptr &&
           WaitForSingleObject(m_impl->cancelEvent, 0) == WAIT_OBJECT_0;
}

bool CWorkerThread::IsRunning() const {
    const std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->thread != nullptr;
}

void CWorkerThread::Join() {
    HANDLE thread = nullptr;
    bool self = false;
    {
        const std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (m_impl->thread == nullptr) {
            return;
        }
        thread = m_impl->thread;
        // A thread cannot wait for itself.
        self = GetCurrentThreadId() == m_impl->threadId;
        m_impl->thread = nullptr;
        m_impl->threadId = 0;
    }
    if (!self) {
        WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
}
