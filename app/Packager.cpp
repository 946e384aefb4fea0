#include "app/Packager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "app/EmbeddedPackage.h"
#include "app/Utf16Le.h"
#include "pdf/document/FileIo.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

const char kPackLocation[] = "PackDocument()";
const char kUnpackLocation[] = "UnpackDocument()";
const char kAppendLocation[] = "AppendPayload()";
const char kBuildLocation[] = "BuildPayload()";

// Indices passed to --keep: far above any plausible number of unmarked
// results, and small enough that the flag bytes stay tiny.
constexpr uint32_t kMaxKeepIndex = 999999;

// Microsoft PE/COFF layout, offsets from the PE signature.
constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kLfanewOffset = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t kNumberOfSectionsField = 6;
constexpr uint32_t kPointerToSymbolTableField = 12;
constexpr uint32_t kNumberOfSymbolsField = 16;
constexpr uint32_t kSizeOfOptionalHeaderField = 20;
constexpr uint32_t kOptionalHeaderStart = 24;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kPe32OptionalHeaderSize = 224;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSizeOfRawDataField = 16;  // within a section header
constexpr uint32_t kPointerToRawDataField = 20;

// ISO 32000-1 7.5.2: we accept the header within the first 1024 bytes, as the
// document loader does.
constexpr size_t kHeaderSearchLength = 1024;

uint32_t LoadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t LoadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void StoreU32(unsigned char* p, uint32_t value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((value >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>((value >> 24) & 0xFF);
}

void PutU32(std::vector<unsigned char>& out, uint32_t value) {
    unsigned char bytes[4];
    StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutPrefixed(std::vector<unsigned char>& out, const unsigned char* data, size_t length) {
    PutU32(out, static_cast<uint32_t>(length));
    out.insert(out.end(), data, data + length);
}

void PutPrefixed(std::vector<unsigned char>& out, const std::string& text) {
    PutPrefixed(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void PutPrefixed(std::vector<unsigned char>& out, const std::vector<unsigned char>& bytes) {
    PutPrefixed(out, bytes.data(), bytes.size());
}

uint64_t PaddedLength(uint64_t length) {
    return (length + kPackageAlignment - 1) / kPackageAlignment * kPackageAlignment;
}

void PadTo18(std::vector<unsigned char>& out) {
    out.resize(static_cast<size_t>(PaddedLength(out.size())), 0);
}

uint64_t CheckedFieldLength(uint64_t length, const char* field) {
    if (length > UINT32_MAX) {
        throw PdfExcpt(kBuildLocation, std::string("The ") + field + " is larger than 4 GB");
    }
    return 4 + length;
}

bool IsPdfWhiteSpaceOrDelimiter(unsigned char c) {
    // ISO 32000-1 7.2.2, Tables 1 and 2.
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '(' ||
           c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool MatchesAt(const unsigned char* data, size_t length, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    return at <= length && n <= length - at && std::memcmp(data + at, word, n) == 0;
}

std::wstring LastPathComponent(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return Utf8ToWide(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::filesystem::path ToFileSystemPath(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(Utf8ToWide(utf8));
#else
    return std::filesystem::path(utf8);
#endif
}

std::vector<unsigned char> ReadInput(const std::string& path, const char* what) {
    // A file the package could never hold is refused before it is loaded.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(ToFileSystemPath(path), ec);
    if (!ec && size > UINT32_MAX) {
        throw PdfExcpt(kPackLocation, std::string("The ") + what + " is larger than 4 GB");
    }
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, &error)) {
        throw PdfExcpt(kPackLocation,
                       std::string("Couldn't read the ") + what + " " + path + ": " + error);
    }
    return bytes;
}

bool HasPdfHeader(const std::vector<unsigned char>& document) {
    const size_t window = std::min(document.size(), kHeaderSearchLength);
    const char header[] = "%PDF-";
    return std::search(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(window),
                       header,
                       header + 5) != document.begin() + static_cast<std::ptrdiff_t>(window);
}

bool IsDecimal(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `strip` removes the COFF symbols but keeps the string table that holds the
// long section names (".eh_frame" is referenced as "/4"), right behind the last
// section, with PointerToSymbolTable still pointing at it. It is the table's own
// 32-bit length followed by the names, up to the end of the file. It stays in
// place; the payload goes behind it.
bool IsLeftoverStringTable(const std::vector<unsigned char>& image, uint64_t lastSectionEnd,
                           uint32_t symbolPointer, uint32_t symbolCount) {
    const uint64_t size = image.size();
    return symbolCount == 0 && symbolPointer == lastSectionEnd && size - lastSectionEnd >= 4 &&
           LoadU32(&image[static_cast<size_t>(lastSectionEnd)]) == size - lastSectionEnd;
}

}  // namespace

std::vector<unsigned char> BuildPayload(const PayloadContents& contents) {
    // The whole length first, in 64 bits, so nothing is allocated for a
    // package the reader could not map.
    uint64_t total = 8;
    total += CheckedFieldLength(contents.reserved1.size(), "reserved string 1");
    total += CheckedFieldLength(contents.affiliateId.size(), "affiliate identifier");
    total += CheckedFieldLength(contents.reserved2.size(), "reserved string 2");
    total = PaddedLength(total + 8);
    for (const PayloadRecordContents& record : contents.records) {
        uint64_t length = 1;
        length += CheckedFieldLength(EncodeUtf16Le(record.fileName).size(), "file name");
        length += CheckedFieldLength(record.ownerPassword.size(), "owner password");
        length += CheckedFieldLength(record.userPassword.size(), "user password");
        length += CheckedFieldLength(record.document.size(), "document");
        length += CheckedFieldLength(record.settings.size(), "settings block");
        total = PaddedLength(total + length);
    }
    if (total > UINT32_MAX) {
        throw PdfExcpt(kBuildLocation, "The package is larger than 4 GB");
    }

    std::vector<unsigned char> out;
    out.reserve(static_cast<size_t>(total));
    PutU32(out, kPackageMagic);
    PutU32(out, contents.tag);
    PutPrefixed(out, contents.reserved1);
    PutPrefixed(out, contents.affiliateId);
    PutPrefixed(out, contents.reserved2);
    PutU32(out, contents.reservedValue1);
    PutU32(out, contents.reservedValue2);
    PadTo18(out);
    for (const PayloadRecordContents& record : contents.records) {
        PutPrefixed(out, EncodeUtf16Le(record.fileName));
        out.push_back(record.encrypted);
        PutPrefixed(out, record.ownerPassword);
        PutPrefixed(out, record.userPassword);
        PutPrefixed(out, record.document);
        PutPrefixed(out, record.settings);
        PadTo18(out);
    }
    return out;
}

std::vector<unsigned char> BuildSettingsBlock(const std::vector<uint32_t>& keep,
                                              unsigned char sortOrder) {
    uint32_t bits = 0;
    for (const uint32_t index : keep) {
        if (index > kMaxKeepIndex) {
            throw PdfExcpt(kBuildLocation, "Keep index above " + std::to_string(kMaxKeepIndex));
        }
        bits = std::max(bits, index + 1);
    }
    std::vector<unsigned char> flags(bits / 8 + (bits % 8 != 0 ? 1 : 0), 0);
    for (const uint32_t index : keep) {
        flags[index / 8] = static_cast<unsigned char>(flags[index / 8] | (1u << (index % 8)));
    }
    std::vector<unsigned char> out;
    PutU32(out, 0);  // no strings
    PutU32(out, bits);
    out.insert(out.end(), flags.begin(), flags.end());
    out.push_back(sortOrder);
    return out;
}

void AppendPayload(std::vector<unsigned char>& image, const std::vector<unsigned char>& payload) {
    if (payload.size() % kPackageAlignment != 0) {
        throw std::logic_error("AppendPayload: payload length is not a multiple of 18");
    }
    const uint64_t size = image.size();
    auto refuse = [](const std::string& message) { throw PdfExcpt(kAppendLocation, message); };

    if (size < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
        refuse("Not a PE program: no MZ header");
    }
    const uint32_t e = LoadU32(&image[kLfanewOffset]);
    const uint64_t optionalHeader = static_cast<uint64_t>(e) + kOptionalHeaderStart;
    if (optionalHeader + kPe32OptionalHeaderSize > size || LoadU32(&image[e]) != kPeSignature) {
        refuse("Not a PE program: no PE header");
    }
    const uint16_t optionalSize = LoadU16(&image[e + kSizeOfOptionalHeaderField]);
    if (optionalSize < kPe32OptionalHeaderSize ||
        LoadU16(&image[static_cast<size_t>(optionalHeader)]) != kPe32Magic) {
        refuse("Not a 32-bit (PE32) program");
    }

    const uint32_t symbolPointer = LoadU32(&image[e + kPointerToSymbolTableField]);
    const uint32_t symbolCount = LoadU32(&image[e + kNumberOfSymbolsField]);
    if (symbolPointer != 0 || symbolCount != 0) {
        EmbeddedPackage existing;
        if (existing.OpenImage(image.data(), image.size())) {
            refuse("The program already carries a payload");
        }
        // A stale pointer with no symbols (left by strip) is harmless; real
        // symbols occupy the place where the payload must go.
        if (symbolCount != 0) {
            refuse("The program carries a COFF symbol table: link it with -s (or strip it) "
                   "before packing");
        }
    }

    // The payload goes right behind the last section's raw data, which must
    // be the end of the file: anything there (a signature, an installer's
    // overlay) would end up inside the payload's claimed range or before it.
    const uint16_t sectionCount = LoadU16(&image[e + kNumberOfSectionsField]);
    const uint64_t sectionTable = optionalHeader + optionalSize;
    if (sectionTable + static_cast<uint64_t>(sectionCount) * kSectionHeaderSize > size) {
        refuse("Damaged PE program: section table beyond the end of the file");
    }
    uint64_t lastSectionEnd = 0;
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const auto header = static_cast<size_t>(sectionTable + uint64_t{i} * kSectionHeaderSize);
        const uint64_t rawSize = LoadU32(&image[header + kSizeOfRawDataField]);
        const uint64_t rawPointer = LoadU32(&image[header + kPointerToRawDataField]);
        if (rawSize != 0) {
            lastSectionEnd = std::max(lastSectionEnd, rawPointer + rawSize);
        }
    }
    if (lastSectionEnd > size) {
        refuse("Damaged PE program: a section runs past the end of the file");
    }
    if (lastSectionEnd < size &&
        !IsLeftoverStringTable(image, lastSectionEnd, symbolPointer, symbolCount)) {
        refuse("The program has data behind its last section (a signature or an overlay)");
    }
    if (size + payload.size() > UINT32_MAX) {
        refuse("The package would be larger than 4 GB");
    }

    StoreU32(&image[e + kPointerToSymbolTableField], static_cast<uint32_t>(size));
    StoreU32(&image[e + kNumberOfSymbolsField],
             static_cast<uint32_t>(payload.size() / kPackageAlignment));
    image.insert(image.end(), payload.begin(), payload.end());
}

bool IsPdfEncrypted(const unsigned char* data, size_t length) {
    // The /Encrypt key lives in the trailer or the cross-reference stream
    // dictionary, both plain text even in an encrypted file. Stream data is
    // skipped (its bytes are arbitrary); a match must be the whole name, not
    // /EncryptMetadata.
    static const char kStreamEnd[] = "endstream";
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == 's' && MatchesAt(data, length, i, "stream") &&
            (i == 0 || IsPdfWhiteSpaceOrDelimiter(data[i - 1])) && i + 6 < length &&
            (data[i + 6] == '\r' || data[i + 6] == '\n')) {
            const unsigned char* end =
                std::search(data + i + 6, data + length, kStreamEnd, kStreamEnd + 9);
            if (end == data + length) {
                return false;
            }
            i = static_cast<size_t>(end - data) + 8;
            continue;
        }
        if (data[i] == '/' && MatchesAt(data, length, i, "/Encrypt") &&
            (i + 8 == length || IsPdfWhiteSpaceOrDelimiter(data[i + 8]))) {
            return true;
        }
    }
    return false;
}

bool ParseKeepList(const std::string& text, std::vector<uint32_t>* out) {
    out->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty() || item.size() > 7 || !IsDecimal(item)) {
            out->clear();
            return false;
        }
        const unsigned long value = std::stoul(item);
        if (value > kMaxKeepIndex) {
            out->clear();
            return false;
        }
        out->push_back(static_cast<uint32_t>(value));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::sort(out->begin(), out->end());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return true;
}

void PackDocument(const PackOptions& options, IFileSystem& fileSystem) {
    if (options.sortOrder > kMaxSortOrder) {
        throw PdfExcpt(kPackLocation, "Sort order above " + std::to_string(kMaxSortOrder));
    }
    if (!IsDecimal(options.affiliateId)) {
        throw PdfExcpt(kPackLocation, "The affiliate identifier must be decimal digits");
    }
    std::vector<unsigned char> image = ReadInput(options.programPath, "program");

    PayloadContents contents;
    contents.affiliateId = options.affiliateId;
    contents.records.emplace_back();
    PayloadRecordContents& record = contents.records.back();
    record.document = ReadInput(options.documentPath, "document");
    if (!HasPdfHeader(record.document)) {
        throw PdfExcpt(kPackLocation,
                       "Not a PDF document: no %PDF- header in its first 1024 bytes");
    }
    record.fileName =
        options.fileName.empty() ? LastPathComponent(options.documentPath) : options.fileName;
    record.encrypted = IsPdfEncrypted(record.document.data(), record.document.size()) ? 1 : 0;
    record.ownerPassword = options.ownerPassword;
    record.userPassword = options.userPassword;
    record.settings = BuildSettingsBlock(options.keep, options.sortOrder);

    const std::vector<unsigned char> payload = BuildPayload(contents);
    record.document.clear();
    record.document.shrink_to_fit();  // one copy of the document at a time
    AppendPayload(image, payload);
    WriteFileReplacing(fileSystem, options.outputPath, image.data(), image.size(),
                       options.programPath, kPackLocation);
}

void UnpackDocument(const std::string& programPath, const std::string& outputPath,
                    IFileSystem& fileSystem) {
    EmbeddedPackage package;
    if (!package.Open(Utf8ToWide(programPath))) {
        throw PdfExcpt(kPackageOpenLocation, package.GetOpenError());
    }
    if (package.GetRecordCount() != 1) {
        throw PdfExcpt(kUnpackLocation, package.GetRecordCount() == 0
                                            ? std::string("The program carries no document")
                                            : "The program carries " +
                                                  std::to_string(package.GetRecordCount()) +
                                                  " documents instead of one");
    }
    uint32_t length = 0;
    const unsigned char* bytes = package.GetDocumentBytes(package.GetFirstRecord(), &length);
    WriteFileReplacing(fileSystem, outputPath, bytes, length, std::string(), kUnpackLocation);
}

void WriteFileReplacing(IFileSystem& fileSystem, const std::string& path, const unsigned char* data,
                        size_t length, const std::string& modeSource, const char* location) {
    // A fresh name beside the target (same directory, so the rename cannot
    // cross file systems); a leftover from an interrupted run is not reused.
    constexpr int kAttempts = 100;
    std::string temporary;
    std::unique_ptr<IOutputFile> file;
    for (int attempt = 0; attempt < kAttempts && !file; ++attempt) {
        temporary = path + ".part" + (attempt == 0 ? std::string() : std::to_string(attempt));
        file = fileSystem.CreateNew(temporary, modeSource);
    }
    if (!file) {
        throw PdfExcpt(location, "Couldn't create a temporary file beside " + path);
    }
    const bool written = (length == 0 || file->Write(data, length)) && file->Commit();
    if (!written) {
        file->Abandon();
        fileSystem.Remove(temporary);
        throw PdfExcpt(location, "Couldn't write " + path);
    }
    if (!fileSystem.Replace(temporary, path)) {
        fileSystem.Remove(temporary);
        throw PdfExcpt(location, "Couldn't replace " + path);
    }
}
