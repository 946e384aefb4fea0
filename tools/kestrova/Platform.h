// The few things the command-line program needs from its platform: its
// arguments as UTF-8, whether stderr is a terminal, and Ctrl+C as a request
// to stop that the document's progress callback can answer.
#pragma once

#include <string>
#include <vector>

// The program's arguments after the program name, as UTF-8 (on Windows read
// from the wide command line, so any file name survives).
std::vector<std::string> GetUtf8Arguments(int argc, char** argv);

// Prepares the console for UTF-8 output (Windows; nothing elsewhere).
void SetUpConsole();

// Settings of the C library's memory allocator that suit a run over a whole
// document (where the platform has any).
void TuneMemoryAllocator();
// Hands the memory freed so far back to the system (between the steps of a
// run, so that the next step starts from what is in use).
void ReleaseFreeMemory();

bool IsStderrTerminal();

// After this, Ctrl+C sets a flag instead of killing the process, so a save in
// progress can remove its temporary file.
void InstallInterruptHandler();
bool WasInterrupted();
