#include "app/ErrorLog.h"

#include <windows.h>

void AppendErrorLog(const char* documentName, const char* message) {
    // The path in the ANSI code page, as the C library's fopen expects it. A full
    // buffer means GetModuleFileNameA cut the path short.
    std::string modulePath;
    bool truncated = false;
    if (!GetErrorLogModulePath(&modulePath)) {
        char buffer[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
        if (length == 0) {
            return;
        }
        truncated = length >= MAX_PATH;
        modulePath.assign(buffer, length);
    }
    std::string path;
    if (!MakeErrorLogPath(modulePath, truncated, &path)) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_s(&utc, &now) != 0) {
        return;
    }
    AppendToErrorLogFile(path, FormatErrorLogEntry(utc, documentName, message));
}
