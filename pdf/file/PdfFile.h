// A PDF file held in memory: header, cross-reference reader and, for an
// encrypted file, the authorisation of its passwords through the standard
// security handler (ISO 32000-1 7.5.2 header, 7.5.5 trailer, 7.6 encryption).
//
// Open copies the bytes, finds the header ("%PDF-" within the first 1023
// bytes; any junk before it is skipped and offsets count from its "%"),
// builds the CPdfXRef and, when the trailer names an encryption dictionary,
// authorises the passwords and hands the file key to the CPdfXRef so that
// Fetch decrypts strings and streams.
//
// Errors are PdfExcpt: "CPdfFile::Setup" / "Couldn't read xref table", the
// cross-reference reader's own ("CPdfXRef::Init" / "PDF file was damaged",
// ...) and the security handler's ("CStandardSecurityHandler" / "Weird
// encryption info", ...). Passwords that authorise neither as owner nor as
// user, and a security handler other than "Standard", are not exceptions:
// Open returns false (GetSetupResult tells which).
//
// Values fetched through the CPdfXRef (streams in particular) read the bytes
// this object owns: they must not outlive Close or the CPdfFile.
//
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/file/XRef.h"
#include "pdf/objects/PdfObject.h"

class CPdfMemoryStream;

enum EPdfSetupResult {
    kSetupNotRun = 0,
    kSetupOk = 1,               // readable (encrypted: a password was accepted)
    kSetupUnknownFilter = 2,    // /Encrypt names a filter other than "Standard"
    kSetupWrongPassword = 3,    // neither password authorises
};

class CPdfFile {
public:
    CPdfFile();
    ~CPdfFile();
    CPdfFile(const CPdfFile&) = delete;
    CPdfFile& operator=(const CPdfFile&) = delete;

    // Closes what was open, copies `length` bytes of `data`, and runs Setup
    // with the two passwords (null counts as empty). Returns the is-open flag:
    // true when the file is readable. Lets PdfExcpt of Setup pass (the file
    // then stays closed).
    bool Open(const unsigned char* data, size_t length, const char* ownerPassword,
              const char* userPassword);

    // Header search, cross-reference reading and the encryption check on the
    // bytes already held. True when the file is readable.
    bool Setup(const char* ownerPassword, const char* userPassword);

    // Deletes the reader and the bytes; the file is closed afterwards.
    void Close();

    bool IsOpen() const { return m_open; }
    EPdfSetupResult GetSetupResult() const { return m_setupResult; }

    // The text of object `objNum`, ready for CPdfIndirect::ParseFromBuf: a new
    // malloc'd buffer (freed by the caller; *length set) or null when the
    // object is free, missing or unreadable.
    // In-use object: the file bytes from its offset through the "endobj"
    // that ends it plus one byte when the file has one. A stream whose direct
    // /Length leads to "endstream" is not cut at an "endobj" inside its data.
    // Compressed object: "<objNum> 0 obj" CR, its bytes, "endobj" CR.
    // Not decrypted: the document decrypts what it parses (objects inside
    // object streams are never encrypted on their own).
    CHeapBytes GetRawObject(int objNum, size_t* length);

    // The version text after the header's "%" (e.g. "PDF-1.4"); empty when the
    // file has no header.
    const std::string& GetVersion() const { return m_version; }
    bool IsEncrypted() const { return m_encrypted; }
    // Bytes of junk before the header ("%"), 0 without junk or header.
    int64_t GetHeaderOffset() const { return m_headerOffset; }

    // Borrowed; null while closed. After a Setup that failed the partly read
    // reader may remain until Close: use it only while IsOpen.
    CPdfXRef* GetXRef() const { return m_xref.get(); }
    // The owned copy of the file bytes (null while closed).
    const unsigned char* GetData() const { return m_data; }
    size_t GetDataLength() const { return m_length; }

private:
    void FindHeader();
    bool CheckEncryption(const char* ownerPassword, const char* userPassword);
    // Extent of the object text starting at `start` (index into the bytes):
    // false when no "endobj" follows.
    bool ObjectExtent(size_t start, size_t* end);
    void FindEndObjs();
    // The first "endobj" at or after `from`, or m_length.
    size_t NextEndObj(size_t from) const;
    // For a stream object whose direct /Length leads to "endstream": the
    // position just after "endstream"; 0 otherwise.
    size_t StreamDataEnd(size_t start, size_t firstEndObj) const;

    bool m_open = false;
    EPdfSetupResult m_setupResult = kSetupNotRun;
    unsigned char* m_data = nullptr;  // malloc'd copy
    size_t m_length = 0;
    CPdfMemoryStream* m_baseStream = nullptr;  // one reference owned
    std::unique_ptr<CPdfXRef> m_xref;
    bool m_encrypted = false;
    std::string m_version;
    int64_t m_headerOffset = 0;
    std::vector<size_t> m_endObjs;  // positions of every "endobj", ascending
    bool m_endObjsFound = false;
};
