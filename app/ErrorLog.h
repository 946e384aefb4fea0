// The error log beside the executable: a text file named after the executable's full
// path with ".log" appended, one entry per failed worker step.
//
// Called on the worker thread; at most one worker runs at a time, so entries never
// interleave. Failures are silent: a log that cannot be written loses the entry.
#pragma once

#include <ctime>
#include <string>

// Appends an entry: the UTC time, the document name (or "<unknown>"), the message
// (or "Unknown error.") and an empty line.
void AppendErrorLog(const char* documentName, const char* message);

// The entry's text, lines ending in CR LF, the time written as asctime writes it.
std::string FormatErrorLogEntry(const std::tm& utc, const char* documentName, const char* message);

// The log's path for the executable at `modulePath`. False when the module path was
// cut short (`truncated`), since its log would then carry some other file's name.
bool MakeErrorLogPath(const std::string& modulePath, bool truncated, std::string* out);

// Appends `entry` to the file at `path`, creating it when missing.
bool AppendToErrorLogFile(const std::string& path, const std::string& entry);

// Makes AppendErrorLog write the log of the program at `modulePath` (that path with
// ".log" appended) instead of the running executable's; an empty path returns to the
// running executable. For tests, which must not write beside the test program, and
// for the command-line program, which logs as the packaged program it runs would. Any
// thread; takes effect for the next entry.
void SetErrorLogModulePath(const std::string& modulePath);
// The path set by SetErrorLogModulePath; false when none is set.
bool GetErrorLogModulePath(std::string* modulePath);
