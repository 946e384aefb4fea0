// Win32 mapping: the running executable maps itself read-only, with sharing
// for other readers only (a writer would invalidate the view under us).
#include "app/FileMapping.h"

#include <windows.h>

CFileMapping::~CFileMapping() { Close(); }

bool CFileMapping::Fail(const char* reason) {
    Close();
    m_error = reason;
    return false;
}

bool CFileMapping::Open(const std::wstring& path) {
    Close();
    m_error.clear();
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail("Couldn't open the file");
    }
    m_file = file;

    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        return Fail("Couldn't open the file");
    }
    if (high != 0) {
        return Fail("The file is larger than 4 GB");
    }
    if (low == 0) {
        return Fail("The file is empty");  // CreateFileMappingW refuses empty files
    }

    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        return Fail("Couldn't map the file");
    }
    m_mapping = mapping;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        return Fail("Couldn't map the file");
    }
    m_view = static_cast<const unsigned char*>(view);
    m_size = static_cast<uint32_t>(low);
    return true;
}

void CFileMapping::Close() {
    if (m_view != nullptr) {
        UnmapViewOfFile(m_view);
        m_view = nullptr;
    }
    if (m_mapping != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_mapping));
        m_mapping = nullptr;
    }
    if (m_file != nullptr) {
        CloseHandle(static_cast<HANDLE>(m_file));
        m_file = nullptr;
    }
    m_size = 0;
}
