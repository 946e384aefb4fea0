// Small blocks of the C++ allocation functions (operator new and delete),
// kept per thread for reuse.
//
// Working on a page makes and frees a few hundred small objects (operators,
// operands, strings, the entries of dictionaries) and the next page makes as
// many again. The C heap keeps only a handful of freed blocks of each size
// ready for the thread that freed them and merges the rest back into its
// free lists, to split them up again for the next page. Here every thread
// keeps blocks of up to kSmallBlockLargest bytes it frees, up to
// kSmallBlockCacheBytes in all, and hands them out again for blocks of the
// same size class; blocks beyond that go back to the C heap at once, and a
// thread's blocks go back when it ends.
//
// On Windows a thread keeps blocks only inside a CSmallBlockScope, which
// the start routines of the engine's threads (and the programs' main
// functions) hold: the toolchain there cannot run code at the end of a
// thread before its thread_local storage is gone.
//
// Every block comes from the C heap and goes back to it (std::free), so a
// block may be freed on another thread than the one that made it. Builds
// with AddressSanitizer or ThreadSanitizer leave allocation to the runtime,
// which must see every block freed to find uses after free.
#pragma once

#include <cstddef>

// Blocks up to this size are kept; their size classes are 16 bytes apart.
constexpr std::size_t kSmallBlockLargest = 512;
constexpr std::size_t kSmallBlockGranule = 16;
// The most a thread keeps in all.
constexpr std::size_t kSmallBlockCacheBytes = 256 * 1024;

// Whether this build keeps freed small blocks at all.
bool SmallBlockCacheEnabled();
// The bytes the calling thread keeps ready.
std::size_t SmallBlockCachedBytes();

// Held for the whole of a thread's start routine (its first local): the
// thread keeps blocks while it lasts, and gives them all back and keeps no
// more when it ends.
class CSmallBlockScope {
public:
    CSmallBlockScope();
    ~CSmallBlockScope();
    CSmallBlockScope(const CSmallBlockScope&) = delete;
    CSmallBlockScope& operator=(const CSmallBlockScope&) = delete;
};
