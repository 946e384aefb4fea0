// Building and taking apart packaged programs: the separate tool's half of the
// payload that EmbeddedPackage reads (see EmbeddedPackage.h for the layout).
//
// PackDocument appends a payload with one record behind the last section of a
// stripped 32-bit PE program, pads it to a multiple of 18 bytes and points
// PointerToSymbolTable / NumberOfSymbols at it. UnpackDocument writes the
// carried document back out byte for byte. Both refuse what the program's
// reader would refuse, and both write through a temporary file that is
// renamed over the target only when complete, so a failure leaves no partial
// output and never damages an existing file.
//
// Paths are UTF-8 byte strings (as in pdf/document/FileIo.h). Errors are
// PdfExcpt with the location "PackDocument()" / "UnpackDocument()" /
// "AppendPayload()". Nothing here keeps state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IFileSystem;

// What one record of a payload carries, with the document and settings bytes
// themselves (the reader's PackageRecord holds offsets instead).
struct PayloadRecordContents {
    std::wstring fileName;
    unsigned char encrypted = 0;
    std::string ownerPassword;
    std::string userPassword;
    std::vector<unsigned char> document;
    std::vector<unsigned char> settings;
};

struct PayloadContents {
    uint32_t tag = 0x4F4E4452;  // "RDNO"
    std::string reserved1;
    std::string affiliateId;
    std::string reserved2;
    uint32_t reservedValue1 = 0;
    uint32_t reservedValue2 = 0;
    std::vector<PayloadRecordContents> records;
};

// The payload bytes, zero-padded after the header and after every record to
// offsets that are multiples of 18, so its length is one too. Throws PdfExcpt
// when a field or the whole payload would not fit 32-bit counts.
std::vector<unsigned char> BuildPayload(const PayloadContents& contents);

// A settings block with no strings, flag i set for every i in `keep` (bit
// count = largest index + 1, or 0 when `keep` is empty) and the sort order.
std::vector<unsigned char> BuildSettingsBlock(const std::vector<uint32_t>& keep,
                                              unsigned char sortOrder);

// Appends `payload` (a multiple of 18 bytes) to the PE32 program `image` and
// sets its symbol-table fields. Refuses (PdfExcpt, image unchanged) a file that
// is not a PE32 program, one that already carries a payload or a COFF symbol
// table, one with data behind its last section, and a result over 4 GB.
void AppendPayload(std::vector<unsigned char>& image, const std::vector<unsigned char>& payload);

// True when the PDF's trailer (or cross-reference stream dictionary) names an
// encryption dictionary (ISO 32000-1 7.5.5, 7.6.1).
bool IsPdfEncrypted(const unsigned char* data, size_t length);

// Parses "N,N,..." (decimal indices, no blanks) into `out`, sorted and without
// repeats. False for an empty list, an empty item or a number over 2^31 - 1.
bool ParseKeepList(const std::string& text, std::vector<uint32_t>* out);

struct PackOptions {
    std::string programPath;      // --exe
    std::string documentPath;     // --pdf
    std::string outputPath;       // -o
    std::wstring fileName;        // --name; empty: the document path's last component
    std::string ownerPassword;    // --owner
    std::string userPassword;     // --user
    std::string affiliateId;      // --affiliate; decimal digits or empty
    std::vector<uint32_t> keep;   // --keep
    unsigned char sortOrder = 0;  // --sort, 0-5
};

// Reads the program and the document, builds the package and writes it to
// options.outputPath (taking over the program file's access permissions).
void PackDocument(const PackOptions& options, IFileSystem& fileSystem);

// Opens the packaged program at `programPath`, which must carry exactly one
// record, and writes that record's document to `outputPath`.
void UnpackDocument(const std::string& programPath, const std::string& outputPath,
                    IFileSystem& fileSystem);

// Writes `data` to `path` through a temporary file beside it and a rename.
// On failure removes the temporary file and throws PdfExcpt(location, ...).
void WriteFileReplacing(IFileSystem& fileSystem, const std::string& path, const unsigned char* data,
                        size_t length, const std::string& modeSource, const char* location);
