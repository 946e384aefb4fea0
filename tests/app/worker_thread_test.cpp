// The worker slot: one thread at a time, a manual-reset cancel event reset by
// each start, joins that never wait for the calling thread itself.
#include "app/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Spins until `flag` is set; false after ten seconds.
bool WaitFor(const std::atomic<bool>& flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WorkerThread, OneThreadAtATimeAndTheCancelEventResetsOnStart) {
    CWorkerThread worker;
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.IsCancelled()) << "created non-signalled";

    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    ASSERT_TRUE(worker.Start([&]() {
        started = true;
        // Polls the event as a worker does between its steps.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!worker.IsCancelled() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawCancel = worker.IsCancelled();
    }));
    ASSERT_TRUE(WaitFor(started));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.Start([]() {})) << "the slot is taken";

    worker.Cancel();
    EXPECT_TRUE(worker.IsCancelled());
    worker.Join();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.IsCancelled()) << "manual reset: stays set after the run";
    worker.Join();  // an empty slot: nothing happens

    // The next start resets the event; an ended thread stays in the slot
    // until it is joined.
    std::atomic<bool> ran{false};
    std::atomic<bool> cancelledInRun{true};
    ASSERT_TRUE(worker.Start([&]() {
        cancelledInRun = worker.IsCancelled();
        ran = true;
    }));
    ASSERT_TRUE(WaitFor(ran));
    EXPECT_FALSE(cancelledInRun);
    EXPECT_TRUE(worker.IsRunning());
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_FALSE(worker.Start(nullptr)) << "no routine";
}

TEST(WorkerThread, JoinOnTheThreadItselfDoesNotWait) {
    CWorkerThread worker;
    std::atomic<bool> joined{false};
    ASSERT_TRUE(worker.Start([&]() {
        worker.Join();
        joined = true;
    }));
    ASSERT_TRUE(WaitFor(joined));
    EXPECT_FALSE(worker.IsRunning());
    // The slot is free again.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(worker.Start([&]() { ran = true; }));
    ASSERT_TRUE(WaitFor(ran));
    worker.Join();
}

TEST(WorkerThread, DestructionCancelsAndJoins) {
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    {
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start([&]() {
            started = true;
            while (!worker.IsCancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ended = true;
        }));
        ASSERT_TRUE(WaitFor(started));
    }
    EXPECT_TRUE(ended);
}

TEST(WorkerThread, AnExceptionDoesNotLeaveTheThread) {
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start([]() { throw 42; }));
    worker.Join();
    EXPECT_FALSE(worker.IsRunning());
}

}  // namespace
