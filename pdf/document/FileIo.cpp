// File access through the C runtime's descriptor layer: exclusive creation,
// checked writes, a flush to the device before close, and rename-over through
// std::filesystem (MoveFileEx with replacement on Windows, rename(2) on POSIX).
// The only platform difference is how a UTF-8 path becomes a name the runtime
// accepts: Windows wants wide characters.
#include "pdf/document/FileIo.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::filesystem::path ToPath(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(Utf8ToWide(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

#ifdef _WIN32
int OpenExclusive(const std::string& path) {
    return _wopen(Utf8ToWide(path).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int OpenForReading(const std::string& path) {
    return _wopen(Utf8ToWide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
// _write takes an unsigned int count; keep each call well inside it.
constexpr size_t kMaxChunk = 1u << 30;
long long WriteSome(int fd, const void* data, size_t length) {
    return _write(fd, data, static_cast<unsigned int>(length));
}
long long ReadSome(int fd, void* data, size_t length) {
    return _read(fd, data, static_cast<unsigned int>(length));
}
bool SyncToDevice(int fd) { return _commit(fd) == 0; }
int CloseFd(int fd) { return _close(fd); }
#else
int OpenExclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
constexpr size_t kMaxChunk = 1u << 30;
long long WriteSome(int fd, const void* data, size_t length) { return ::write(fd, data, length); }
long long ReadSome(int fd, void* data, size_t length) { return ::read(fd, data, length); }
bool SyncToDevice(int fd) { return ::fsync(fd) == 0; }
int CloseFd(int fd) { return ::close(fd); }
#endif

class COutputFile : public IOutputFile {
public:
    explicit COutputFile(int fd) : m_fd(fd) {}
    ~COutputFile() override { Abandon(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    bool Write(const void* data, size_t length) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (length > 0 && m_fd >= 0) {
            const size_t chunk = length < kMaxChunk ? length : kMaxChunk;
            const long long written = WriteSome(m_fd, bytes, chunk);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes += written;
            length -= static_cast<size_t>(written);
        }
        return m_fd >= 0;
    }

    bool Commit() override {
        if (m_fd < 0) {
            return false;
        }
        const bool synced = SyncToDevice(m_fd);
        const bool closed = CloseFd(m_fd) == 0;
        m_fd = -1;
        return synced && closed;
    }

    void Abandon() override {
        if (m_fd >= 0) {
            CloseFd(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

class CDefaultFileSystem : public IFileSystem {
public:
    std::unique_ptr<IOutputFile> CreateNew(const std::string& path,
                                           const std::string& modeSource) override {
        const int fd = OpenExclusive(path);
        if (fd < 0) {
            return nullptr;
        }
#ifndef _WIN32
        // A replaced file keeps its access permissions.
        struct stat info {};
        if (!modeSource.empty() && ::stat(modeSource.c_str(), &info) == 0) {
            (void)::fchmod(fd, info.st_mode & 07777);
        }
#else
        (void)modeSource;
#endif
        return std::make_unique<COutputFile>(fd);
    }

    bool Replace(const std::string& from, const std::string& to) override {
        std::error_code ec;
        std::filesystem::rename(ToPath(from), ToPath(to), ec);
        return !ec;
    }

    bool Remove(const std::string& path) override {
        std::error_code ec;
        return std::filesystem::remove(ToPath(path), ec);
    }

    bool Exists(const std::string& path) override {
        std::error_code ec;
        return std::filesystem::exists(ToPath(path), ec);
    }
};

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendWide(std::wstring& out, uint32_t cp) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

}  // namespace

IFileSystem& GetDefaultFileSystem() {
    static CDefaultFileSystem fileSystem;
    return fileSystem;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out, std::string* error) {
    out.clear();
    const int fd = OpenForReading(path);
    if (fd < 0) {
        if (error != nullptr) {
            *error = "Failed to open file";
        }
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(ToPath(path), ec);
    bool ok = true;
    try {
        if (!ec && size < static_cast<uintmax_t>(INT_MAX)) {
            out.reserve(static_cast<size_t>(size));
        }
        unsigned char chunk[64 * 1024];
        for (;;) {
            const long long got = ReadSome(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                ok = false;
                if (error != nullptr) {
                    *error = "File I/O error";
                }
                break;
            }
            if (got == 0) {
                break;
            }
            out.insert(out.end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        if (error != nullptr) {
            *error = "Out of memory";
        }
    } catch (const std::length_error&) {
        ok = false;
        if (error != nullptr) {
            *error = "Out of memory";
        }
    }
    CloseFd(fd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = static_cast<uint32_t>(text[i]);
        if (sizeof(wchar_t) == 2) {
            cp &= 0xFFFF;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
                const uint32_t low = static_cast<uint32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07u;
        } else {
            AppendWide(out, 0xFFFD);
            ++i;
            continue;
        }
        bool valid = i + extra < text.size();
        for (size_t k = 1; valid && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (c & 0x3Fu);
            }
        }
        // Overlong forms and surrogates are not characters.
        if (valid &&
            ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
             (cp >= 0xD800 && cp <= 0xDFFF))) {
            valid = false;
        }
        if (!valid) {
            AppendWide(out, 0xFFFD);
            ++i;
            continue;
        }
        AppendWide(out, cp);
        i += extra + 1;
    }
    return out;
}
