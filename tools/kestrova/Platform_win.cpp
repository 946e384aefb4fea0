#ifdef _WIN32

#include <windows.h>

#include <shellapi.h>

#include <csignal>
#include <cstdio>

#include <io.h>

#include "pdf/document/FileIo.h"
#include "tools/kestrova/Platform.h"

namespace {
volatile std::sig_atomic_t g_interrupted = 0;

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        g_interrupted = 1;
        return TRUE;
    }
    return FALSE;
}
}  // namespace

// argv holds the arguments in the ANSI code page, which cannot spell every
// file name: read them again from the wide command line.
std::vector<std::string> GetUtf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i) {
            args.emplace_back(argv[i]);
        }
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(WideToUtf8(wide[i]));
    }
    LocalFree(wide);
    return args;
}

void SetUpConsole() { SetConsoleOutputCP(CP_UTF8); }

// The Windows heap needs no settings.
void TuneMemoryAllocator() {}

void ReleaseFreeMemory() {}

bool IsStderrTerminal() { return _isatty(_fileno(stderr)) != 0; }

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool WasInterrupted() { return g_interrupted != 0; }

#endif
