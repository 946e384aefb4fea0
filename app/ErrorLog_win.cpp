#include "app/ErrorLog.h"

#include <windows.h>

void AppendErrorLog(const char* documentName, const char* message) {
    // The path in the ANSI code page, as the C library's fopen expects it. A full
    // buffer means GetModuleFileNameA cut the path short.
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length == 0) {
        return;
    }
    const bool truncated = length >= MAX_PATH;
    std::string path;
    if (!MakeErrorLogPath(std::string(buffer, length), truncated, &path)) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_s(&utc, &now) != 0) {
        return;
    }
    AppendToErrorLogFile(path, FormatErrorLogEntry(utc, documentName, message));
}
