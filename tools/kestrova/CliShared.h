// Helpers of the kestrova command line shared by its command files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kestrova/Cli.h"

namespace kestrova_cli {

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8);
// A wide string to UTF-8; `nulAs` stands in for the character 0.
std::string WideToUtf8(const std::wstring& text, uint32_t nulAs);
// UTF-8 (a command-line argument) to a wide string.
std::wstring Utf8ToWide(const std::string& text);
// "location : message" on the error stream.
void PrintError(const CCliStreams& streams, const std::string& location,
                const std::string& message);

// The progress bar on the error stream: one line, redrawn in place.
void DrawProgressBar(const CCliStreams& streams, const std::string& phase, int percent);
// Blanks the bar's line so that messages start on a clean line.
void ClearProgressBar(const CCliStreams& streams);

// The list and rebrand commands (CliRebrand.cpp). `args[0]` is the command.
// Bad usage is reported here (exit 2); engine errors are thrown as PdfExcpt.
int RunListCommand(const std::vector<std::string>& args, const CCliStreams& streams);
int RunRebrandCommand(const std::vector<std::string>& args, const CCliStreams& streams);
extern const char* const kListHelp;
extern const char* const kRebrandHelp;

}  // namespace kestrova_cli
