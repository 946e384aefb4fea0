// The worker slot over std::thread, for the command-line program and the
// tests on systems other than Windows. The cancel event is an atomic flag:
// set and reset like a manual-reset event, read without waiting.
#ifndef _WIN32

#include "app/WorkerThread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "pdf/objects/SmallBlocks.h"

struct CWorkerThread::Impl {
    // Guards `thread`: a routine that joins its own slot may run before
    // Start has stored its thread.
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> cancelled{false};
};

CWorkerThread::CWorkerThread() : m_impl(std::make_unique<Impl>()) {}

CWorkerThread::~CWorkerThread() {
    Cancel();
    Join();
}

bool CWorkerThread::Start(std::function<void()> routine) {
    const std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->thread.joinable() || !routine) {
        return false;
    }
    m_impl->cancelled.store(false);
    try {
        m_impl->thread = std::thread([body = std::move(routine)]() {
            const CSmallBlockScope blocks;
            // Nothing may leave a thread's start routine: std::thread would
            // end the process.
            try {
                body();
            } catch (...) {
            }
        });
    } catch (...) {  // std::system_error (no thread), std::bad_alloc
        return false;
    }
    return true;
}

void CWorkerThread::Cancel() { m_impl->cancelled.store(true); }

bool CWorkerThread::IsCancelled() const { return m_impl->cancelled.load(); }

bool CWorkerThread::IsRunning() const {
    const std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->thread.joinable();
}

void CWorkerThread::Join() {
    std::thread thread;
    {
        const std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (!m_impl->thread.joinable()) {
            return;
        }
        if (m_impl->thread.get_id() == std::this_thread::get_id()) {
            // A thread cannot wait for itself: let it end on its own.
            m_impl->thread.detach();
            return;
        }
        thread = std::move(m_impl->thread);
    }
    thread.join();
}

#endif  // !_WIN32
