#include "pdf/objects/SmallBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// Runs `f` on a thread of its own, whose store of blocks starts empty,
// inside a scope as the engine's threads run.
template <class F> void OnFreshThread(F f) {
    std::thread thread([&f]() {
        const CSmallBlockScope blocks;
        f();
    });
    thread.join();
}

struct ReuseCase {
    std::size_t freed;
    std::size_t asked;
    bool kept;
    bool reused;
};

TEST(SmallBlocks, AFreedBlockServesTheNextBlockOfItsSizeClass) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "this build leaves allocation to the sanitizer runtime";
    }
    // Classes hold up to 24, 40, 56, ... bytes; larger blocks are not kept.
    const ReuseCase cases[] = {
        {100, 90, true, true},   {100, 104, true, true},   {100, 105, true, false},
        {100, 88, true, false},  {0, 24, true, true},      {1, 1, true, true},
        {24, 25, true, false},   {25, 40, true, true},     {512, 505, true, true},
        {512, 520, true, false}, {513, 513, false, false}, {4096, 4096, false, false},
    };
    for (const ReuseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.asked);
        OnFreshThread([&]() {
            void* first = ::operator new(c.freed);
            ::operator delete(first, c.freed);
            EXPECT_EQ(SmallBlockCachedBytes() >= c.freed, c.kept);
            EXPECT_EQ(SmallBlockCachedBytes() == 0, !c.kept);
            void* second = ::operator new(c.asked);
            if (c.kept) {
                // A kept block is not in the C heap: only the store can
                // hand it out again.
                EXPECT_EQ(second == first, c.reused);
                EXPECT_EQ(SmallBlockCachedBytes() == 0, c.reused);
            }
            ::operator delete(second, c.asked);
        });
    }
}

TEST(SmallBlocks, AThreadKeepsNoMoreThanItsShare) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "this build leaves allocation to the sanitizer runtime";
    }
    OnFreshThread([]() {
        std::vector<void*> blocks;
        blocks.reserve(2 * kSmallBlockCacheBytes / kSmallBlockLargest);
        while (blocks.size() < blocks.capacity()) {
            blocks.push_back(::operator new(kSmallBlockLargest));
        }
        // Whatever the thread keeps already is of other sizes.
        const std::size_t before = SmallBlockCachedBytes();
        for (void* block : blocks) {
            ::operator delete(block, kSmallBlockLargest);
        }
        EXPECT_LE(SmallBlockCachedBytes(), kSmallBlockCacheBytes);
        EXPECT_GT(SmallBlockCachedBytes(), kSmallBlockCacheBytes - 2 * kSmallBlockLargest);
        // Handed out again, they leave the store.
        for (void*& block : blocks) {
            block = ::operator new(kSmallBlockLargest);
        }
        EXPECT_EQ(SmallBlockCachedBytes(), before);
        for (void* block : blocks) {
            ::operator delete(block);  // without a size: straight to the C heap
        }
        EXPECT_EQ(SmallBlockCachedBytes(), before);
    });
}

TEST(SmallBlocks, BlocksMadeOnOneThreadAreKeptByTheThreadThatFreesThem) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "this build leaves allocation to the sanitizer runtime";
    }
    std::vector<void*> made;
    OnFreshThread([&]() {
        for (int i = 0; i < 100; ++i) {
            made.push_back(::operator new(64));
        }
    });
    OnFreshThread([&]() {
        for (void* block : made) {
            ::operator delete(block, 64);
        }
        std::set<void*> again;
        for (std::size_t i = 0; i < made.size(); ++i) {
            again.insert(::operator new(64));
        }
        EXPECT_EQ(again, std::set<void*>(made.begin(), made.end()));
        for (void* block : again) {
            ::operator delete(block, 64);
        }
    });
}

TEST(SmallBlocks, AScopeGivesTheBlocksBackWhenItEnds) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "this build leaves allocation to the sanitizer runtime";
    }
    std::thread thread([]() {
        {
            const CSmallBlockScope blocks;
            ::operator delete(::operator new(100), 100);
            EXPECT_GT(SmallBlockCachedBytes(), 0u);
        }
        EXPECT_EQ(SmallBlockCachedBytes(), 0u);
        // Nothing is kept after it.
        ::operator delete(::operator new(100), 100);
        EXPECT_EQ(SmallBlockCachedBytes(), 0u);
    });
    thread.join();
}

#ifdef _WIN32
// Bytes in use in the C heap.
std::size_t HeapInUse() {
    _HEAPINFO entry{};
    std::size_t used = 0;
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            used += entry._size;
        }
    }
    return used;
}

TEST(SmallBlocks, OnWindowsOnlyAScopeKeepsBlocksAndItsEndGivesThemBack) {
    const std::size_t before = HeapInUse();
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "in a scope" : "without a scope");
        std::thread thread([scoped]() {
            std::unique_ptr<CSmallBlockScope> blocks;
            if (scoped) {
                blocks = std::make_unique<CSmallBlockScope>();
            }
            std::vector<void*> made;
            for (int i = 0; i < 300; ++i) {
                made.push_back(::operator new(500));
            }
            for (void* block : made) {
                ::operator delete(block, 500);
            }
            EXPECT_EQ(SmallBlockCachedBytes() > 0, scoped);
        });
        thread.join();
    }
    // 300 blocks left behind would be about 150 KB.
    EXPECT_LT(HeapInUse(), before + 32 * 1024);
}
#endif

#ifdef __GLIBC__
// Blocks freed by thread_local objects that outlive the store.
struct LateBlock {
    char bytes[400];
};
struct LateFrees {
    std::vector<std::unique_ptr<LateBlock>> blocks;
};

TEST(SmallBlocks, AnEndingThreadGivesItsBlocksBack) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "this build leaves allocation to the sanitizer runtime";
    }
    const std::size_t before = mallinfo2().uordblks;
    // No scope: the end of the thread gives the blocks back by itself.
    std::thread thread([]() {
        // Made before the store, so destroyed after it.
        thread_local LateFrees late;
        for (int i = 0; i < 100; ++i) {
            late.blocks.push_back(std::make_unique<LateBlock>());
        }
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            blocks.push_back(::operator new(500));
        }
        for (void* block : blocks) {
            ::operator delete(block, 500);
        }
        EXPECT_GT(SmallBlockCachedBytes(), 0u);
    });
    thread.join();
    // 300 kept blocks and 100 late ones would be about 190 KB.
    EXPECT_LT(mallinfo2().uordblks, before + 32 * 1024);
}
#endif

int g_handlerCalls = 0;

TEST(SmallBlocks, AFailedAllocationAsksTheNewHandlerThenThrows) {
    if (!SmallBlockCacheEnabled()) {
        GTEST_SKIP() << "the sanitizer runtime reports an impossible size instead";
    }
    g_handlerCalls = 0;
    const std::new_handler previous = std::set_new_handler([]() {
        ++g_handlerCalls;
        std::set_new_handler(nullptr);  // the next failure throws
    });
    void* block = nullptr;
    EXPECT_THROW(block = ::operator new(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(g_handlerCalls, 1);
    std::set_new_handler(previous);
}

}  // namespace
