#include "app/ErrorLog.h"

#include <cstdio>
#include <memory>
#include <mutex>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::mutex& ModulePathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& ModulePathOverride() {
    static std::string path;
    return path;
}

}  // namespace

void SetErrorLogModulePath(const std::string& modulePath) {
    const std::lock_guard<std::mutex> lock(ModulePathMutex());
    ModulePathOverride() = modulePath;
}

bool GetErrorLogModulePath(std::string* modulePath) {
    const std::lock_guard<std::mutex> lock(ModulePathMutex());
    if (ModulePathOverride().empty()) {
        return false;
    }
    *modulePath = ModulePathOverride();
    return true;
}

std::string FormatErrorLogEntry(const std::tm& utc, const char* documentName, const char* message) {
    // asctime's layout ("Sun Sep 16 01:03:52 1973\n", C11 7.27.3.1), written out here
    // because asctime itself shares one static buffer between threads.
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int day = utc.tm_wday >= 0 && utc.tm_wday < 7 ? utc.tm_wday : 0;
    const int month = utc.tm_mon >= 0 && utc.tm_mon < 12 ? utc.tm_mon : 0;
    char time[64];
    std::snprintf(time, sizeof time, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[day], kMonths[month],
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 1900 + utc.tm_year);

    std::string entry = time;
    entry += "\r\n";
    entry += documentName != nullptr ? documentName : "<unknown>";
    entry += "\r\n";
    entry += message != nullptr ? message : "Unknown error.";
    entry += "\r\n\r\n";
    return entry;
}

bool MakeErrorLogPath(const std::string& modulePath, bool truncated, std::string* out) {
    if (truncated || modulePath.empty()) {
        return false;
    }
    *out = modulePath + ".log";
    return true;
}

bool AppendToErrorLogFile(const std::string& path, const std::string& entry) {
    // Binary mode: the entry carries its own CR LF line ends.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        return false;
    }
    return std::fwrite(entry.data(), 1, entry.size(), file.get()) == entry.size();
}

#ifndef _WIN32
void AppendErrorLog(const char* documentName, const char* message) {
    std::string modulePath;
    bool truncated = false;
    if (!GetErrorLogModulePath(&modulePath)) {
        char buffer[4096];
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
        if (length < 0) {
            return;
        }
        truncated = static_cast<size_t>(length) == sizeof buffer;
        modulePath.assign(buffer, static_cast<size_t>(length));
    }
    std::string path;
    if (!MakeErrorLogPath(modulePath, truncated, &path)) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc) == nullptr) {
        return;
    }
    AppendToErrorLogFile(path, FormatErrorLogEntry(utc, documentName, message));
}
#endif
