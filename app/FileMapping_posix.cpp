// mmap-based mapping for the Linux command-line program.
#ifndef _WIN32

#include "app/FileMapping.h"

#include <cstddef>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pdf/document/FileIo.h"

CFileMapping::~CFileMapping() { Close(); }

bool CFileMapping::Fail(const char* reason) {
    Close();
    m_error = reason;
    return false;
}

bool CFileMapping::Open(const std::wstring& path) {
    Close();
    m_error.clear();
    const std::string name = WideToUtf8(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail("Couldn't open the file");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail("Couldn't open the file");
    }
    if (info.st_size <= 0) {
        ::close(fd);
        return Fail("The file is empty");
    }
    if (static_cast<unsigned long long>(info.st_size) > UINT32_MAX) {
        ::close(fd);
        return Fail("The file is larger than 4 GB");
    }
    const auto size = static_cast<uint32_t>(info.st_size);
    // A 32-bit size always fits a 64-bit size_t; on a 32-bit host mmap itself
    // refuses what the address space cannot hold.
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);  // the mapping keeps the file referenced
    if (view == MAP_FAILED) {
        return Fail("Couldn't map the file");
    }
    m_view = static_cast<const unsigned char*>(view);
    m_size = size;
    return true;
}

void CFileMapping::Close() {
    if (m_view != nullptr) {
        ::munmap(const_cast<unsigned char*>(m_view), static_cast<size_t>(m_size));
    }
    m_view = nullptr;
    m_size = 0;
}

#endif  // !_WIN32
