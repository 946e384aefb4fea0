#include "app/EmbeddedPackage.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/Utf16Le.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

// PE signature, COFF file header (20 bytes) and the 224-byte PE32 optional
// header: what must fit behind e_lfanew (Microsoft "PE Format" documentation).
constexpr uint64_t kPeHeadersSize = 248;
constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kLfanewOffset = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
constexpr uint32_t kPointerToSymbolTable = 12;  // from the PE signature
constexpr uint32_t kNumberOfSymbols = 16;

// Takes the size in 64 bits so the test means something where size_t has 32.
bool FitsIn32Bits(uint64_t value) { return value <= UINT32_MAX; }

uint32_t LoadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads over [begin, begin + length) of the view. Each read checks the bytes
// remaining first and reads nothing when they are short; all counts from the
// file are compared in 64 bits against what remains, so no sum can wrap.
class CPayloadCursor {
public:
    CPayloadCursor(const unsigned char* begin, uint32_t length)
        : m_begin(begin), m_length(length) {}

    uint32_t Offset() const { return m_pos; }
    uint32_t Remaining() const { return m_length - m_pos; }

    bool ReadU32(uint32_t* value) {
        if (Remaining() < 4) {
            return false;
        }
        *value = LoadU32(m_begin + m_pos);
        m_pos += 4;
        return true;
    }

    bool ReadByte(unsigned char* value) {
        if (Remaining() < 1) {
            return false;
        }
        *value = m_begin[m_pos++];
        return true;
    }

    // `count` bytes in place; `*bytes` points at them.
    bool Take(uint64_t count, const unsigned char** bytes) {
        if (count > Remaining()) {
            return false;
        }
        *bytes = m_begin + m_pos;
        m_pos += static_cast<uint32_t>(count);
        return true;
    }

    // A 32-bit byte count and that many bytes.
    bool TakePrefixed(const unsigned char** bytes, uint32_t* count) {
        const uint32_t start = m_pos;
        if (!ReadU32(count) || !Take(*count, bytes)) {
            m_pos = start;
            return false;
        }
        return true;
    }

    bool ReadPrefixedString(std::string* out) {
        const unsigned char* bytes = nullptr;
        uint32_t count = 0;
        if (!TakePrefixed(&bytes, &count)) {
            return false;
        }
        out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        return true;
    }

    bool ReadPrefixedUtf16(std::wstring* out) {
        const unsigned char* bytes = nullptr;
        uint32_t count = 0;
        if (!TakePrefixed(&bytes, &count)) {
            return false;
        }
        *out = DecodeUtf16Le(bytes, static_cast<size_t>(count));
        return true;
    }

private:
    const unsigned char* m_begin;
    uint32_t m_length;
    uint32_t m_pos = 0;
};

[[noreturn]] void FailOpen(const std::string& message) {
    throw PdfExcpt(kPackageOpenLocation, message);
}

void Require(bool ok, const char* field) {
    if (!ok) {
        FailOpen(std::string("Payload truncated: ") + field + " runs past the end of the file");
    }
}

// Skips to the next offset from the payload's start that is a multiple of 18.
void SkipPadding(CPayloadCursor& cursor) {
    const uint32_t padding =
        (kPackageAlignment - cursor.Offset() % kPackageAlignment) % kPackageAlignment;
    const unsigned char* ignored = nullptr;
    Require(cursor.Take(padding, &ignored), "padding");
}

}  // namespace

bool EmbeddedPackage::Open(const std::wstring& path) {
    Close();
    if (!m_mapping.Open(path)) {
        m_openError = m_mapping.GetError();
        return false;
    }
    m_base = m_mapping.GetData();
    m_size = m_mapping.GetSize();
    return ParseImage();
}

bool EmbeddedPackage::OpenImage(const unsigned char* image, size_t size) {
    Close();
    if (!FitsIn32Bits(size)) {
        m_openError = "The file is larger than 4 GB";
        return false;
    }
    if (image == nullptr) {
        size = 0;  // parses as a file too short for a PE header
    }
    m_base = image;
    m_size = static_cast<uint32_t>(size);
    return ParseImage();
}

void EmbeddedPackage::Close() {
    m_mapping.Close();
    m_base = nullptr;
    m_size = 0;
    m_payloadOffset = 0;
    m_tag = 0;
    m_reserved1.clear();
    m_affiliateId.clear();
    m_reserved2.clear();
    m_reservedValue1 = 0;
    m_reservedValue2 = 0;
    m_records.clear();
    m_openError.clear();
}

bool EmbeddedPackage::ParseImage() {
    try {
        // PE header: "MZ", e_lfanew, room for the PE headers, "PE\0\0".
        if (m_size < kDosHeaderSize) {
            FailOpen("Not a PE executable: shorter than a DOS header");
        }
        if (m_base[0] != 'M' || m_base[1] != 'Z') {
            FailOpen("Not a PE executable: no MZ signature");
        }
        const uint32_t e = LoadU32(m_base + kLfanewOffset);
        if (static_cast<uint64_t>(e) + kPeHeadersSize > m_size) {
            FailOpen("Not a PE executable: PE header beyond the end of the file");
        }
        if (LoadU32(m_base + e) != kPeSignature) {
            FailOpen("Not a PE executable: no PE signature");
        }

        // PointerToSymbolTable 0 stands for the file size (an empty payload).
        uint64_t p = LoadU32(m_base + e + kPointerToSymbolTable);
        const uint64_t symbols = LoadU32(m_base + e + kNumberOfSymbols);
        if (p == 0) {
            p = m_size;
        }
        if (p > m_size || p + kPackageAlignment * symbols != m_size) {
            FailOpen("No payload: the symbol table does not end at the end of the file");
        }
        m_payloadOffset = static_cast<uint32_t>(p);

        CPayloadCursor cursor(m_base + m_payloadOffset, m_size - m_payloadOffset);
        uint32_t magic = 0;
        if (!cursor.ReadU32(&magic) || magic != kPackageMagic) {
            FailOpen("No payload: wrong magic");
        }
        Require(cursor.ReadU32(&m_tag), "tag");
        Require(cursor.ReadPrefixedString(&m_reserved1), "reserved string 1");
        Require(cursor.ReadPrefixedString(&m_affiliateId), "affiliate identifier");
        Require(cursor.ReadPrefixedString(&m_reserved2), "reserved string 2");
        Require(cursor.ReadU32(&m_reservedValue1), "reserved value 1");
        Require(cursor.ReadU32(&m_reservedValue2), "reserved value 2");

        // Every record takes at least 21 bytes, so this loop ends within
        // (payload length / 21) turns whatever the payload claims.
        for (;;) {
            SkipPadding(cursor);
            if (cursor.Remaining() == 0) {
                break;
            }
            PackageRecord record;
            const unsigned char* bytes = nullptr;
            Require(cursor.ReadPrefixedUtf16(&record.fileName), "file name");
            Require(cursor.ReadByte(&record.encrypted), "encrypted flag");
            Require(cursor.ReadPrefixedString(&record.ownerPassword), "owner password");
            Require(cursor.ReadPrefixedString(&record.userPassword), "user password");
            Require(cursor.TakePrefixed(&bytes, &record.documentLength), "document");
            record.documentOffset = static_cast<uint32_t>(bytes - m_base);
            Require(cursor.TakePrefixed(&bytes, &record.settingsLength), "settings");
            record.settingsOffset = static_cast<uint32_t>(bytes - m_base);
            m_records.push_back(std::move(record));
        }
        return true;
    } catch (const PdfExcpt& e) {
        const std::string reason = e.GetMessage();
        Close();
        m_openError = reason;
        return false;
    }
}

const PackageRecord& EmbeddedPackage::GetFirstRecord() const {
    if (m_records.empty()) {
        throw std::logic_error("EmbeddedPackage::GetFirstRecord called without a record");
    }
    return m_records.front();
}

const unsigned char* EmbeddedPackage::GetDocumentBytes(const PackageRecord& record,
                                                       uint32_t* length) const {
    // Records come from this payload, but a stale copy must not reach past the view.
    if (m_base == nullptr ||
        static_cast<uint64_t>(record.documentOffset) + record.documentLength > m_size) {
        *length = 0;
        return nullptr;
    }
    *length = record.documentLength;
    return m_base + record.documentOffset;
}

bool EmbeddedPackage::ReadSettings(const PackageRecord& record, std::vector<std::wstring>* strings,
                                   std::vector<bool>* keepFlags, int* sortOrder) const {
    strings->clear();
    keepFlags->clear();
    *sortOrder = 0;
    if (m_tag != kPackageTag || m_base == nullptr ||
        static_cast<uint64_t>(record.settingsOffset) + record.settingsLength > m_size) {
        return false;
    }
    CPayloadCursor cursor(m_base + record.settingsOffset, record.settingsLength);

    // The counts are file data: every string takes at least its 4-byte count,
    // and the flags take ceil(b / 8) bytes, both checked against the bytes
    // left before anything is sized by them.
    uint32_t count = 0;
    if (!cursor.ReadU32(&count) || static_cast<uint64_t>(count) * 4 > cursor.Remaining()) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::wstring text;
        if (!cursor.ReadPrefixedUtf16(&text)) {
            strings->clear();
            return false;
        }
        strings->push_back(std::move(text));
    }

    uint32_t bits = 0;
    const unsigned char* flagBytes = nullptr;
    // ceil(b / 8) without the b + 7 that wraps for b near 2^32.
    if (!cursor.ReadU32(&bits) ||
        !cursor.Take(static_cast<uint64_t>(bits / 8) + (bits % 8 != 0 ? 1 : 0), &flagBytes)) {
        strings->clear();
        return false;
    }
    keepFlags->assign(static_cast<size_t>(bits), false);
    for (uint32_t i = 0; i < bits; ++i) {
        (*keepFlags)[i] = ((flagBytes[i / 8] >> (i % 8)) & 1) != 0;
    }

    unsigned char order = 0;
    if (!cursor.ReadByte(&order) || cursor.Remaining() != 0) {
        strings->clear();
        keepFlags->clear();
        return false;
    }
    // The list knows sort orders 0-5 only; a larger byte would index past its
    // sort table, so it is taken as 0 (page, ascending).
    *sortOrder = order <= kMaxSortOrder ? order : 0;
    return true;
}
