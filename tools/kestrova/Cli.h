// The kestrova command line: argument parsing and the commands. Output goes
// to the given streams so that main() stays a thin shell.
//
// Exit codes: 0 success, 1 the document could not be read or written (the
// message is "location : message" on stderr), 2 bad usage.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitDocumentError = 1;
constexpr int kExitUsage = 2;

struct CCliStreams {
    std::FILE* out;
    std::FILE* err;
    bool progressBar;  // draw progress on `err` (a terminal)
    // The process ends as soon as the command returns: a loaded document
    // may be left to the operating system instead of being freed object by
    // object (which takes a tenth of a large rebrand).
    bool processEndsAfter = false;
};

int RunKestrova(const std::vector<std::string>& args, const CCliStreams& streams);
