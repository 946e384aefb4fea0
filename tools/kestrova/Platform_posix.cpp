#ifndef _WIN32

#include <csignal>
#include <cstdio>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "tools/kestrova/Platform.h"

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

std::vector<std::string> GetUtf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

void SetUpConsole() {}

void TuneMemoryAllocator() {
#ifdef __GLIBC__
    // A document is hundreds of thousands of small objects, freed in bulk
    // after every page and at the end. glibc keeps small freed blocks in
    // "fast bins" and sweeps all of them together whenever a large block is
    // asked for or given back, which a run over a big document does after
    // every page: sweeps that cost more than merging each block as it is
    // freed.
    mallopt(M_MXFAST, 0);
#endif
}

void ReleaseFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool IsStderrTerminal() { return ::isatty(STDERR_FILENO) != 0; }

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool WasInterrupted() { return g_interrupted != 0; }

#endif
