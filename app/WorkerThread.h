// The one worker thread slot of the workflow and its cancel event.
//
// The cancel event is manual-reset and created non-signalled with the slot;
// Start resets it, Cancel sets it, and a run counts as not cancelled while a
// zero-timeout wait on it times out. Start, Cancel, Join and IsRunning are
// called on the owner's thread; IsCancelled on any thread.
#pragma once

#include <functional>
#include <memory>

class CWorkerThread {
public:
    CWorkerThread();
    // Cancels and joins a thread still running.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Resets the cancel event and runs `routine` on a new thread. False when
    // a thread is already in the slot or none could be created.
    bool Start(std::function<void()> routine);
    // Sets the cancel event.
    void Cancel();
    bool IsCancelled() const;
    // A thread is in the slot (running, or ended but not yet joined).
    bool IsRunning() const;
    // Waits for the thread (unless called on it), releases it and clears the
    // slot. Does nothing when the slot is empty.
    void Join();

private:
    struct Impl;  // one per platform: WorkerThread_posix.cpp, WorkerThread_win.cpp
    std::unique_ptr<Impl> m_impl;
};
