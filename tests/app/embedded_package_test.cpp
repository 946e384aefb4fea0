// EmbeddedPackage: the PE check, the payload parse and the settings block,
// over images built here byte by byte.
#include "app/EmbeddedPackage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/document/FileIo.h"
#include "tests/app/package_test_util.h"
#include "tests/temp_name.h"

namespace {

using package_test::Bytes;
using package_test::Get32;
using package_test::HeaderWriter;
using package_test::kImageSize;
using package_test::kPeOffset;
using package_test::kSymbolCountAt;
using package_test::kSymbolPointerAt;
using package_test::NineZeroSettings;
using package_test::Put32;
using package_test::WithPayload;
using package_test::Writer;

// One record: name "a.pdf", not encrypted, passwords "own"/"usr".
Writer& PutRecord(Writer& w, const std::string& document, const std::string& settings) {
    w.Utf16("a.pdf").Byte(0).Str("own").Str("usr").Str(document).Str(settings).Pad18();
    return w;
}

Bytes OneRecordImage(const std::string& document = "%PDF-1.4 body",
                     const std::string& settings = NineZeroSettings()) {
    Writer w = HeaderWriter();
    return WithPayload(PutRecord(w, document, settings).bytes);
}

std::string DocumentOf(const EmbeddedPackage& package, const PackageRecord& record) {
    uint32_t length = 0;
    const unsigned char* data = package.GetDocumentBytes(record, &length);
    return data == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(data), length);
}

TEST(EmbeddedPackage, PeCheckRefusesDamagedHeaders) {
    const Bytes good = OneRecordImage();
    const uint32_t size = static_cast<uint32_t>(good.size());
    struct Case {
        const char* name;
        Bytes image;
        const char* want;  // part of the reason
    };
    auto patched = [&](size_t at, uint32_t value) {
        Bytes image = good;
        Put32(image, at, value);
        return image;
    };
    Bytes noMz = good;
    noMz[0] = 'Z';
    Bytes noSignature = good;
    noSignature[kPeOffset + 1] = 'X';
    Bytes extraByte = good;
    extraByte.push_back(0);
    // 0 and 0: the payload is taken to start at the end of the file, so it is empty.
    Bytes noSymbols = patched(kSymbolPointerAt, 0);
    Put32(noSymbols, kSymbolCountAt, 0);
    const Case kCases[] = {
        {"shorter than a DOS header", Bytes(good.begin(), good.begin() + 63), "DOS header"},
        {"no MZ", noMz, "no MZ"},
        // 0xFFFFFF80 + 248 wraps to 0x78 in 32 bits.
        {"PE offset near 2^32", patched(0x3C, 0xFFFFFF80), "beyond the end"},
        {"PE headers one byte short of the end", patched(0x3C, size - 247), "beyond the end"},
        {"no PE signature", noSignature, "no PE signature"},
        // size + 18 + 18 * 0x7FFFFFFF == size modulo 2^32.
        {"symbol sum wraps 32 bits",
         [&] {
             Bytes image = patched(kSymbolPointerAt, size + 18);
             Put32(image, kSymbolCountAt, 0x7FFFFFFF);
             return image;
         }(),
         "does not end at the end"},
        {"pointer beyond the file", patched(kSymbolPointerAt, size + 18), "does not end"},
        {"one symbol too few", patched(kSymbolCountAt, Get32(good, kSymbolCountAt) - 1),
         "does not end"},
        {"one byte behind the payload", extraByte, "does not end"},
        {"no symbol table at all", noSymbols, "wrong magic"},
        {"wrong magic", patched(kImageSize, 0x11EEDD12), "wrong magic"},
    };
    for (const Case& c : kCases) {
        EmbeddedPackage package;
        EXPECT_FALSE(package.OpenImage(c.image.data(), c.image.size())) << c.name;
        EXPECT_NE(package.GetOpenError().find(c.want), std::string::npos)
            << c.name << ": " << package.GetOpenError();
        EXPECT_EQ(package.GetRecordCount(), 0u) << c.name;
    }
    EmbeddedPackage package;
    ASSERT_TRUE(package.OpenImage(good.data(), good.size())) << package.GetOpenError();
    EXPECT_EQ(package.GetPayloadOffset(), kImageSize);
}

// The payload with one record whose document count is `length`, followed by
// 40 bytes and the padding; *left is what remains after that count.
Bytes ImageWithDocumentLength(uint32_t length, uint32_t* left) {
    Writer w = HeaderWriter();
    w.Utf16("a.pdf").Byte(0).Str("").Str("").U32(length);
    const size_t countEnd = w.bytes.size();
    w.Raw(std::string(40, 'x')).Pad18();
    if (left != nullptr) {
        *left = static_cast<uint32_t>(w.bytes.size() - countEnd);
    }
    return WithPayload(w.bytes);
}

TEST(EmbeddedPackage, PayloadFieldsRunningPastTheEndFailTheWholeParse) {
    // Payloads are whole multiples of 18 here, so the PE check passes and the
    // parse itself has to notice; the zero padding would otherwise supply
    // bytes, hence the exact lengths.
    uint32_t left = 0;
    ImageWithDocumentLength(0, &left);
    struct Case {
        const char* name;
        Bytes image;
        const char* want;  // part of the reason
    };
    const Case kCases[] = {
        // magic, tag, two empty strings; two bytes left for the third count.
        {"third header string count cut short", WithPayload(Writer().U32(0x11EEDD11).Pad18().bytes),
         "reserved string 2"},
        {"reserved string longer than the payload",
         WithPayload(Writer().U32(0x11EEDD11).Raw("RDNO").U32(100).Pad18().bytes),
         "reserved string 1"},
        {"affiliate length 2^32 - 1",
         WithPayload(Writer().U32(0x11EEDD11).Raw("RDNO").Str("").U32(0xFFFFFFFF).Pad18().bytes),
         "affiliate"},
        // 29 bytes of header fields leave 7 before the end at 36.
        {"reserved values cut short",
         WithPayload(
             Writer().U32(0x11EEDD11).Raw("RDNO").Str("123456789").Str("").Str("").Pad18().bytes),
         "reserved value"},
        {"file name longer than the payload",
         WithPayload(HeaderWriter().U32(1000).Raw("a").Pad18().bytes), "file name"},
        // 36 + 4 + 10 + 1 = 51: three bytes left, too few for a count.
        {"record ends after the encrypted flag",
         WithPayload(HeaderWriter().Utf16("abcde").Byte(1).Pad18().bytes), "owner password"},
        {"document one byte too long", ImageWithDocumentLength(left + 1, nullptr), "document"},
        {"document takes the settings count's place", ImageWithDocumentLength(left, nullptr),
         "settings"},
        {"document length 2^32 - 1", ImageWithDocumentLength(0xFFFFFFFF, nullptr), "document"},
        // Offset + length would wrap to a small number in 32 bits.
        {"document end wraps the file offset",
         ImageWithDocumentLength(0xFFFFFFFF - kImageSize - 40, nullptr), "document"},
        {"settings length past the end",
         WithPayload(
             HeaderWriter().Utf16("a.pdf").Byte(0).Str("").Str("").Str("").U32(200).Pad18().bytes),
         "settings"},
    };
    for (const Case& c : kCases) {
        ASSERT_EQ(c.image.size() % 18, kImageSize % 18) << c.name;
        EmbeddedPackage package;
        EXPECT_FALSE(package.OpenImage(c.image.data(), c.image.size())) << c.name;
        EXPECT_NE(package.GetOpenError().find(c.want), std::string::npos)
            << c.name << ": " << package.GetOpenError();
        EXPECT_EQ(package.GetRecordCount(), 0u) << c.name;
        EXPECT_TRUE(package.GetAffiliateId().empty()) << c.name;
    }

    // The boundary: a document that leaves exactly a zero settings count parses.
    const Bytes fits = ImageWithDocumentLength(left - 4, nullptr);
    EmbeddedPackage package;
    ASSERT_TRUE(package.OpenImage(fits.data(), fits.size())) << package.GetOpenError();
    ASSERT_EQ(package.GetRecordCount(), 1u);
    EXPECT_EQ(package.GetFirstRecord().documentLength, left - 4);
    EXPECT_EQ(package.GetFirstRecord().settingsLength, 0u);
}

TEST(EmbeddedPackage, HeaderOfFortyFourBytesPadsToTheFirstRecordAtFiftyFour) {
    Writer w;
    w.U32(0x11EEDD11).Raw("RDNO").Str("0123456789").Str("12345").Str("z").U32(7).U32(9);
    ASSERT_EQ(w.bytes.size(), 44u);
    w.Pad18();
    ASSERT_EQ(w.bytes.size(), 54u);
    // 22 bytes of name: 11 characters.
    w.Utf16("Handbook.pd").Byte(1).Str("owner").Str("user").Str("%PDF").Str(NineZeroSettings());
    const size_t documentAt = 54 + 4 + 22 + 1 + 9 + 8 + 4;
    w.Pad18();
    const Bytes image = WithPayload(w.bytes);

    EmbeddedPackage package;
    ASSERT_TRUE(package.OpenImage(image.data(), image.size())) << package.GetOpenError();
    EXPECT_EQ(package.GetTag(), kPackageTag);
    EXPECT_EQ(package.GetReservedString1(), "0123456789");
    EXPECT_EQ(package.GetAffiliateId(), "12345");
    EXPECT_EQ(package.GetReservedString2(), "z");
    EXPECT_EQ(package.GetReservedValue1(), 7u);
    EXPECT_EQ(package.GetReservedValue2(), 9u);
    ASSERT_EQ(package.GetRecordCount(), 1u);
    const PackageRecord& record = package.GetFirstRecord();
    EXPECT_EQ(record.fileName, L"Handbook.pd");
    EXPECT_EQ(record.encrypted, 1);
    EXPECT_EQ(record.ownerPassword, "owner");
    EXPECT_EQ(record.userPassword, "user");
    EXPECT_EQ(record.documentOffset, kImageSize + documentAt);
    EXPECT_EQ(record.documentLength, 4u);
    EXPECT_EQ(record.settingsOffset, kImageSize + documentAt + 4 + 4);
    EXPECT_EQ(record.settingsLength, 9u);
    EXPECT_EQ(DocumentOf(package, record), "%PDF");
}

TEST(EmbeddedPackage, RecordCountsAndNames) {
    {
        // Ends right after the header's padding: valid, zero records.
        const Bytes image = WithPayload(HeaderWriter().bytes);
        EmbeddedPackage package;
        ASSERT_TRUE(package.OpenImage(image.data(), image.size())) << package.GetOpenError();
        EXPECT_EQ(package.GetRecordCount(), 0u);
        EXPECT_THROW(package.GetFirstRecord(), std::logic_error);
    }
    {
        // Two records, the second with an odd-length name whose last byte is ignored
        // and an empty document.
        Writer w = HeaderWriter();
        PutRecord(w, "first", NineZeroSettings());
        w.U32(5).Raw(std::string("x\0y\0z", 5)).Byte(0).Str("").Str("").Str("").Str("").Pad18();
        const Bytes image = WithPayload(w.bytes);
        EmbeddedPackage package;
        ASSERT_TRUE(package.OpenImage(image.data(), image.size())) << package.GetOpenError();
        ASSERT_EQ(package.GetRecordCount(), 2u);
        EXPECT_EQ(DocumentOf(package, package.GetRecords()[0]), "first");
        EXPECT_EQ(package.GetRecords()[1].fileName, L"xy");
        EXPECT_EQ(DocumentOf(package, package.GetRecords()[1]), "");
    }
}

TEST(EmbeddedPackage, ReadSettingsDecodesExactlyConsumedBlocks) {
    struct Case {
        const char* name;
        std::string settings;
        bool ok;
        std::vector<bool> flags;
        int sortOrder;
        size_t strings;
    };
    auto block = [](Writer w) { return std::string(w.bytes.begin(), w.bytes.end()); };
    const Case kCases[] = {
        {"nine zero bytes", NineZeroSettings(), true, {}, 0, 0},
        {"one extra byte", NineZeroSettings() + '\0', false, {}, 0, 0},
        {"no sort byte", NineZeroSettings().substr(0, 8), false, {}, 0, 0},
        {"empty block", "", false, {}, 0, 0},
        {"bit count 10: the second byte gives two flags",
         block(Writer().U32(0).U32(10).Byte(0xA5).Byte(0xFE).Byte(3)),
         true,
         {true, false, true, false, false, true, false, true, false, true},
         3,
         0},
        {"flag bytes short",
         block(Writer().U32(0).U32(17).Byte(1).Byte(2).Byte(0)),
         false,
         {},
         0,
         0},
        {"two strings",
         block(Writer().U32(2).Utf16("ab").Utf16("").U32(0).Byte(5)),
         true,
         {},
         5,
         2},
        {"string count 2^32 - 1 with nothing after",
         block(Writer().U32(0xFFFFFFFF)),
         false,
         {},
         0,
         0},
        {"string count larger than the bytes left could hold",
         block(Writer().U32(3).U32(0).U32(0).Byte(0)),
         false,
         {},
         0,
         0},
        // (b + 7) / 8 wraps to 0 in 32 bits for b = 2^32 - 1.
        {"bit count 2^32 - 1 with one byte",
         block(Writer().U32(0).U32(0xFFFFFFFF).Byte(0)),
         false,
         {},
         0,
         0},
        {"sort order above 5 is taken as 0", block(Writer().U32(0).U32(0).Byte(9)), true, {}, 0, 0},
        {"sort order 5 kept", block(Writer().U32(0).U32(0).Byte(5)), true, {}, 5, 0},
    };
    for (const Case& c : kCases) {
        const Bytes image = OneRecordImage("%PDF", c.settings);
        EmbeddedPackage package;
        ASSERT_TRUE(package.OpenImage(image.data(), image.size())) << c.name;
        std::vector<std::wstring> strings;
        std::vector<bool> flags;
        int sortOrder = -1;
        EXPECT_EQ(package.ReadSettings(package.GetFirstRecord(), &strings, &flags, &sortOrder),
                  c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(flags, c.flags) << c.name;
            EXPECT_EQ(sortOrder, c.sortOrder) << c.name;
            EXPECT_EQ(strings.size(), c.strings) << c.name;
        }
    }
}

TEST(EmbeddedPackage, ReadSettingsRequiresTheExpectedTag) {
    // The header itself is accepted with any tag; only the settings need "RDNO".
    Writer w;
    w.U32(0x11EEDD11).Raw("ODNR").Str("").Str("").Str("").U32(0).U32(0).Pad18();
    const Bytes image = WithPayload(PutRecord(w, "%PDF", NineZeroSettings()).bytes);
    EmbeddedPackage package;
    ASSERT_TRUE(package.OpenImage(image.data(), image.size()));
    std::vector<std::wstring> strings;
    std::vector<bool> flags;
    int sortOrder = 0;
    EXPECT_FALSE(package.ReadSettings(package.GetFirstRecord(), &strings, &flags, &sortOrder));
}

TEST(EmbeddedPackage, OpensAMappedFileAndReleasesItOnClose) {
    const std::string path =
        ::testing::TempDir() + test_temp::UniqueName("embedded_package_test") + ".exe";
    const Bytes image = OneRecordImage("%PDF-1.7 mapped");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    EmbeddedPackage package;
    ASSERT_TRUE(package.Open(Utf8ToWide(path))) << package.GetOpenError();
    ASSERT_EQ(package.GetRecordCount(), 1u);
    EXPECT_EQ(DocumentOf(package, package.GetFirstRecord()), "%PDF-1.7 mapped");
    const PackageRecord record = package.GetFirstRecord();

    package.Close();
    package.Close();
    EXPECT_EQ(package.GetRecordCount(), 0u);
    EXPECT_TRUE(package.GetAffiliateId().empty());
    EXPECT_EQ(DocumentOf(package, record), "<none>");  // a stale record reads nothing
    std::remove(path.c_str());

    EXPECT_FALSE(package.Open(Utf8ToWide(path)));
    EXPECT_EQ(package.GetOpenError(), "Couldn't open the file");
}

}  // namespace
