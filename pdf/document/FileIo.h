// Portable file access for the document writer and the command-line tools.
//
// Paths are UTF-8 byte strings on every platform; on Windows they are turned
// into wide names before they reach the C runtime, so any file name the user
// can type works. Every file is opened in binary mode.
//
// IFileSystem is the seam a test uses to inject failures (a close that
// fails, a rename that fails); the default one talks to the real file system.
// Nothing here throws PdfExcpt: results are reported as bool, the writer turns
// them into its own messages.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A file opened for writing. Write and Commit report failure by returning
// false; the destructor closes a file that was neither committed nor
// abandoned (and does not delete it: the owner decides).
class IOutputFile {
public:
    virtual bool Write(const void* data, size_t length) = 0;
    // Flushes buffered data to the device and closes the file; false when any
    // of that failed (a full disk often shows only here).
    virtual bool Commit() = 0;
    // Closes without caring whether buffered data reached the disk.
    virtual void Abandon() = 0;
    virtual ~IOutputFile() = default;
};

class IFileSystem {
public:
    // Creates a new file that must not exist yet (exclusive creation), or
    // returns null. `modeSource`, when not empty, names an existing file whose
    // access permissions the new one takes over (POSIX; ignored on Windows).
    virtual std::unique_ptr<IOutputFile> CreateNew(const std::string& path,
                                                   const std::string& modeSource) = 0;
    // Renames `from` to `to`, replacing `to` when it exists.
    virtual bool Replace(const std::string& from, const std::string& to) = 0;
    virtual bool Remove(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual ~IFileSystem() = default;
};

// The real file system.
IFileSystem& GetDefaultFileSystem();

// Reads a whole file. On failure returns false and puts a short English
// reason into `error`.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& out, std::string* error);

// UTF-8 <-> wchar_t text (UTF-16 where wchar_t has 2 bytes, UTF-32 where it
// has 4). Invalid sequences become U+FFFD.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
