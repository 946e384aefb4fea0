// The replaceable operator new and operator delete, with a per-thread store
// of freed small blocks in front of the C heap (see SmallBlocks.h).
#include "pdf/objects/SmallBlocks.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTROVA_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define KESTROVA_SMALL_BLOCKS 0
#endif
#endif
#ifndef KESTROVA_SMALL_BLOCKS
#define KESTROVA_SMALL_BLOCKS 1
#endif

#if KESTROVA_SMALL_BLOCKS

namespace {

// Size class c serves up to 16c + 24 bytes, and each of its blocks is made
// with that many: the usable sizes of the C heap's own chunks on 64-bit
// glibc (24, 40, 56, ...), so that rounding up costs no memory there.
constexpr std::size_t kSmallestBlock = 24;
constexpr std::size_t ClassOf(std::size_t size) {
    return size <= kSmallestBlock
               ? 0
               : (size - kSmallestBlock + kSmallBlockGranule - 1) / kSmallBlockGranule;
}
constexpr std::size_t ClassBytes(std::size_t sizeClass) {
    return kSmallestBlock + sizeClass * kSmallBlockGranule;
}
constexpr std::size_t kClasses = ClassOf(kSmallBlockLargest) + 1;

struct CFreeBlock {
    CFreeBlock* next;
};

// Trivially destructible, so that it stays usable to the very end of the
// thread: delete calls made after the thread's blocks were given back (by
// thread_local objects destroyed later) go straight to the C heap.
struct CThreadBlocks {
    CFreeBlock* heads[kClasses];
    std::size_t bytes;
    // kUnused: keeps nothing yet (on Windows, nothing until a
    // CSmallBlockScope starts); kEnded: keeps nothing any more.
    enum : unsigned char { kUnused, kKeeping, kEnded } state;
};
thread_local CThreadBlocks t_blocks;

void ReleaseBlocks(CThreadBlocks& blocks) {
    blocks.state = CThreadBlocks::kEnded;
    for (CFreeBlock*& head : blocks.heads) {
        while (CFreeBlock* block = head) {
            head = block->next;
            std::free(block);
        }
    }
    blocks.bytes = 0;
}

#ifndef _WIN32
// Gives the thread's blocks back when the thread ends. Made on the first
// block kept, so that threads that never keep one register nothing. (The
// Windows toolchain runs thread_local destructors after the thread's
// thread_local storage is gone, so there only CSmallBlockScope does this.)
struct CThreadBlocksEnd {
    ~CThreadBlocksEnd() { ReleaseBlocks(t_blocks); }
};
thread_local CThreadBlocksEnd t_blocksEnd;

// Whether a thread that has not kept a block yet may start.
bool StartKeeping() {
    // Arms the hand-back at thread end.
    static_cast<void>(&t_blocksEnd);
    return true;
}
#else
bool StartKeeping() { return false; }
#endif

// `size` is never 0: AllocateBlock asks for at least the smallest class.
void* AllocateFromHeap(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size)) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* AllocateBlock(std::size_t size) {
    if (size > kSmallBlockLargest) {
        return AllocateFromHeap(size);
    }
    const std::size_t sizeClass = ClassOf(size);
    CThreadBlocks& blocks = t_blocks;
    if (CFreeBlock* block = blocks.heads[sizeClass]) {
        blocks.heads[sizeClass] = block->next;
        blocks.bytes -= ClassBytes(sizeClass);
        return block;
    }
    return AllocateFromHeap(ClassBytes(sizeClass));
}

void FreeBlock(void* pointer, std::size_t size) {
    if (pointer == nullptr) {
        return;
    }
    if (size <= kSmallBlockLargest) {
        const std::size_t sizeClass = ClassOf(size);
        CThreadBlocks& blocks = t_blocks;
        if (blocks.state != CThreadBlocks::kEnded &&
            blocks.bytes + ClassBytes(sizeClass) <= kSmallBlockCacheBytes) {
            if (blocks.state == CThreadBlocks::kUnused) {
                if (!StartKeeping()) {
                    std::free(pointer);
                    return;
                }
                blocks.state = CThreadBlocks::kKeeping;
            }
            auto* block = static_cast<CFreeBlock*>(pointer);
            block->next = blocks.heads[sizeClass];
            blocks.heads[sizeClass] = block;
            blocks.bytes += ClassBytes(sizeClass);
            return;
        }
    }
    std::free(pointer);
}

}  // namespace

bool SmallBlockCacheEnabled() { return true; }
std::size_t SmallBlockCachedBytes() { return t_blocks.bytes; }

CSmallBlockScope::CSmallBlockScope() {
    CThreadBlocks& blocks = t_blocks;
    if (blocks.state == CThreadBlocks::kUnused) {
        blocks.state = CThreadBlocks::kKeeping;
    }
}

CSmallBlockScope::~CSmallBlockScope() { ReleaseBlocks(t_blocks); }

void* operator new(std::size_t size) { return AllocateBlock(size); }
void* operator new[](std::size_t size) { return AllocateBlock(size); }
// A block of unknown size goes straight back to the C heap, which knows it.
void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete[](void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t size) noexcept { FreeBlock(pointer, size); }
void operator delete[](void* pointer, std::size_t size) noexcept { FreeBlock(pointer, size); }

#else

bool SmallBlockCacheEnabled() { return false; }
std::size_t SmallBlockCachedBytes() { return 0; }
CSmallBlockScope::CSmallBlockScope() = default;
CSmallBlockScope::~CSmallBlockScope() = default;

#endif
