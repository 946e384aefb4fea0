// Fixtures for the package tests: a minimal PE32 image and a little-endian
// byte writer for hand-made payloads (including broken ones).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace package_test {

using Bytes = std::vector<unsigned char>;

// Where the fixture's PE signature sits, and its size before any payload.
constexpr uint32_t kPeOffset = 0x80;
constexpr uint32_t kImageSize = 0x400;
constexpr uint32_t kSymbolPointerAt = kPeOffset + 12;
constexpr uint32_t kSymbolCountAt = kPeOffset + 16;
constexpr uint32_t kOptionalMagicAt = kPeOffset + 24;
constexpr uint32_t kSectionTableAt = kPeOffset + 24 + 224;

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v & 0xFF);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A 32-bit PE program with one section, .text, whose raw data fills the file
// from 0x200 to 0x400 and starts with a RET. Headers only as far as the
// package code reads them (Microsoft PE/COFF: DOS header, signature, COFF file
// header, PE32 optional header, section table).
inline Bytes MakePe32Image() {
    Bytes b(kImageSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPeOffset);
    Put32(b, kPeOffset, 0x00004550);            // "PE\0\0"
    Put16(b, kPeOffset + 4, 0x014C);            // Machine: i386
    Put16(b, kPeOffset + 6, 1);                 // NumberOfSections
    Put16(b, kPeOffset + 20, 224);              // SizeOfOptionalHeader
    Put16(b, kPeOffset + 22, 0x0102);           // executable, 32-bit machine
    Put16(b, kOptionalMagicAt, 0x10B);          // PE32
    Put32(b, kOptionalMagicAt + 16, 0x1000);    // AddressOfEntryPoint
    Put32(b, kOptionalMagicAt + 28, 0x400000);  // ImageBase
    Put32(b, kOptionalMagicAt + 32, 0x1000);    // SectionAlignment
    Put32(b, kOptionalMagicAt + 36, 0x200);     // FileAlignment
    Put32(b, kOptionalMagicAt + 56, 0x2000);    // SizeOfImage
    Put32(b, kOptionalMagicAt + 60, 0x200);     // SizeOfHeaders
    Put32(b, kOptionalMagicAt + 92, 16);        // NumberOfRvaAndSizes
    const size_t s = kSectionTableAt;
    const char name[8] = {'.', 't', 'e', 'x', 't', 0, 0, 0};
    for (size_t i = 0; i < 8; ++i) {
        b[s + i] = static_cast<unsigned char>(name[i]);
    }
    Put32(b, s + 8, 0x10);         // VirtualSize
    Put32(b, s + 12, 0x1000);      // VirtualAddress
    Put32(b, s + 16, 0x200);       // SizeOfRawData
    Put32(b, s + 20, 0x200);       // PointerToRawData
    Put32(b, s + 36, 0x60000020);  // code, execute, read
    b[0x200] = 0xC3;
    return b;
}

// Appends little-endian fields; Pad18 pads relative to the writer's start.
class Writer {
public:
    Writer& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    Writer& Byte(unsigned char v) {
        bytes.push_back(v);
        return *this;
    }
    Writer& Raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Writer& Str(const std::string& s) {  // length-prefixed
        return U32(static_cast<uint32_t>(s.size())).Raw(s);
    }
    Writer& Utf16(const std::string& ascii) {  // length-prefixed UTF-16LE
        U32(static_cast<uint32_t>(ascii.size() * 2));
        for (const char c : ascii) {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.push_back(0);
        }
        return *this;
    }
    Writer& Pad18() {
        while (bytes.size() % 18 != 0) {
            bytes.push_back(0);
        }
        return *this;
    }
    Bytes bytes;
};

// The fixture image with `payload` appended and the symbol fields pointing at
// it (the payload's length need not be a multiple of 18: callers that want a
// mismatch pass what they want as `symbolCount`).
inline Bytes WithPayload(const Bytes& payload) {
    Bytes image = MakePe32Image();
    Put32(image, kSymbolPointerAt, kImageSize);
    Put32(image, kSymbolCountAt, static_cast<uint32_t>(payload.size() / 18));
    const size_t at = image.size();
    image.resize(at + payload.size());
    if (!payload.empty()) {
        std::memcpy(image.data() + at, payload.data(), payload.size());
    }
    return image;
}

// Header with the "RDNO" tag, empty strings, padded: 36 bytes.
inline Writer HeaderWriter() {
    Writer w;
    w.U32(0x11EEDD11).Raw("RDNO").Str("").Str("").Str("").U32(0).U32(0).Pad18();
    return w;
}

inline const std::string& NineZeroSettings() {
    static const std::string kSettings(9, '\0');
    return kSettings;
}

}  // namespace package_test
