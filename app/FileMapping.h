// A read-only memory mapping of a whole file: the way the program reads the
// payload carried by its own executable without copying it.
//
// Windows maps through CreateFileW / CreateFileMappingW / MapViewOfFile
// (FileMapping_win.cpp); other systems through mmap (FileMapping_posix.cpp).
// The view stays valid until Close or destruction; the object is not copyable.
// Files whose size needs more than 32 bits, and empty files, are refused.
// Nothing here throws: Open reports failure as false and keeps a short English
// reason for GetError.
#pragma once

#include <cstdint>
#include <string>

class CFileMapping {
public:
    CFileMapping() = default;
    ~CFileMapping();
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    // Maps the file at `path` (closing any earlier mapping first). False, with
    // everything released, when the file cannot be opened or mapped.
    bool Open(const std::wstring& path);
    // Releases the view and every handle; safe to call repeatedly.
    void Close();

    bool IsOpen() const { return m_view != nullptr; }
    const unsigned char* GetData() const { return m_view; }
    uint32_t GetSize() const { return m_size; }
    // Why the last Open failed; empty after a successful one.
    const std::string& GetError() const { return m_error; }

private:
    bool Fail(const char* reason);

    const unsigned char* m_view = nullptr;
    uint32_t m_size = 0;
#ifdef _WIN32
    // The file and file-mapping handles. (POSIX closes the descriptor as soon
    // as the view exists.)
    void* m_file = nullptr;
    void* m_mapping = nullptr;
#endif
    std::string m_error;
};
