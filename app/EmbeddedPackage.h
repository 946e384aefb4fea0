// The payload that every copy of the program carries behind the last section
// of its own executable: the document to rebrand, its file name, its passwords
// and a small block of per-document settings.
//
// The payload poses as the COFF symbol table: the PE file header's
// PointerToSymbolTable holds its file offset P and NumberOfSymbols its length
// divided by 18, and it must end exactly at the end of the file. All integers
// are little-endian; a length-prefixed field is a 32-bit byte count followed
// by that many bytes. Layout, from the payload's first byte:
//
//   magic 0x11EEDD11, tag (4 bytes, "RDNO" expected), reserved string 1,
//   affiliate identifier, reserved string 2 (length-prefixed), two reserved
//   32-bit values, padding to a multiple of 18; then per record: file name
//   (length-prefixed UTF-16LE), encrypted flag (1 byte), owner password, user
//   password, document, settings (each length-prefixed), padding to a
//   multiple of 18. The payload ends right after the last record's padding.
//
// The document and settings bytes are never copied: a record holds their file
// offsets and lengths, and GetDocumentBytes points into the read-only view,
// which stays valid until Close.
//
// Open reports failure as false (the caller shows its own message); the
// reason is kept for GetOpenError, a message of the location
// kPackageOpenLocation. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/FileMapping.h"

constexpr uint32_t kPackageMagic = 0x11EEDD11;
// "RDNO" in file order, read as a little-endian 32-bit value.
constexpr uint32_t kPackageTag = 0x4F4E4452;
// One COFF symbol record: the payload's length and inner padding unit.
constexpr uint32_t kPackageAlignment = 18;
// Sort orders 0-5 select the list's initial sort column and direction.
constexpr int kMaxSortOrder = 5;
constexpr char kPackageOpenLocation[] = "EmbeddedPackage::Open()";

struct PackageRecord {
    std::wstring fileName;
    unsigned char encrypted = 0;  // non-zero: the passwords open and re-encrypt it
    std::string ownerPassword;
    std::string userPassword;
    // File offsets into the mapped executable.
    uint32_t documentOffset = 0;
    uint32_t documentLength = 0;
    uint32_t settingsOffset = 0;
    uint32_t settingsLength = 0;
};

class EmbeddedPackage {
public:
    EmbeddedPackage() = default;
    ~EmbeddedPackage() { Close(); }
    EmbeddedPackage(const EmbeddedPackage&) = delete;
    EmbeddedPackage& operator=(const EmbeddedPackage&) = delete;

    // Maps the file at `path` read-only, checks its PE header and parses the
    // payload. False, with everything released, on any failure.
    bool Open(const std::wstring& path);
    // The same checks over a file image already in memory (borrowed: it must
    // outlive this object's use of it).
    bool OpenImage(const unsigned char* image, size_t size);
    // Releases the mapping and forgets everything parsed. Safe to repeat.
    void Close();

    size_t GetRecordCount() const { return m_records.size(); }
    const std::vector<PackageRecord>& GetRecords() const { return m_records; }
    // The first record; calling it with no record is a programming error
    // (std::logic_error).
    const PackageRecord& GetFirstRecord() const;

    // The record's PDF bytes in place in the view.
    const unsigned char* GetDocumentBytes(const PackageRecord& record, uint32_t* length) const;

    // Decodes the record's settings block: the strings (which nothing uses),
    // the keep flags of the unmarked search results, and the initial sort
    // order. False when the tag is not "RDNO" or the block is malformed or
    // not consumed exactly.
    bool ReadSettings(const PackageRecord& record, std::vector<std::wstring>* strings,
                      std::vector<bool>* keepFlags, int* sortOrder) const;

    uint32_t GetTag() const { return m_tag; }
    const std::string& GetAffiliateId() const { return m_affiliateId; }
    const std::string& GetReservedString1() const { return m_reserved1; }
    const std::string& GetReservedString2() const { return m_reserved2; }
    uint32_t GetReservedValue1() const { return m_reservedValue1; }
    uint32_t GetReservedValue2() const { return m_reservedValue2; }
    // File offset of the payload's first byte (0 while closed).
    uint32_t GetPayloadOffset() const { return m_payloadOffset; }
    // Why the last Open failed (location kPackageOpenLocation); empty otherwise.
    const std::string& GetOpenError() const { return m_openError; }

private:
    bool ParseImage();  // over m_base / m_size; records the failure

    CFileMapping m_mapping;
    const unsigned char* m_base = nullptr;
    uint32_t m_size = 0;
    uint32_t m_payloadOffset = 0;
    uint32_t m_tag = 0;
    std::string m_reserved1;
    std::string m_affiliateId;
    std::string m_reserved2;
    uint32_t m_reservedValue1 = 0;
    uint32_t m_reservedValue2 = 0;
    std::vector<PackageRecord> m_records;
    std::string m_openError;
};
