// ResolveCarriedDocument: a PDF passes through, a packaged program yields its
// one record with passwords and settings, an unusable package is an error.
#include "app/CarriedDocument.h"

#include <gtest/gtest.h>

#include <string>

#include "app/EmbeddedPackage.h"
#include "pdf/objects/PdfExcpt.h"
#include "tests/app/package_test_util.h"

namespace {

using package_test::Bytes;
using package_test::HeaderWriter;
using package_test::MakePe32Image;
using package_test::NineZeroSettings;
using package_test::WithPayload;
using package_test::Writer;

Bytes Packaged(int records, const std::string& settings) {
    Writer w = HeaderWriter();
    for (int i = 0; i < records; ++i) {
        w.Utf16("Guide.pdf").Byte(1).Str("own").Str("usr").Str("%PDF-1.5 doc").Str(settings);
        w.Pad18();
    }
    return WithPayload(w.bytes);
}

TEST(CarriedDocument, PdfFilesPassThrough) {
    const std::string pdf = "%PDF-1.4\ntrailer<<>>";
    const auto* bytes = reinterpret_cast<const unsigned char*>(pdf.data());
    EmbeddedPackage package;
    const CarriedDocument got = ResolveCarriedDocument(bytes, pdf.size(), package);
    EXPECT_FALSE(got.packaged);
    EXPECT_EQ(got.data, bytes);
    EXPECT_EQ(got.length, pdf.size());
}

TEST(CarriedDocument, PackagedProgramYieldsItsRecord) {
    const std::string settings = std::string("\0\0\0\0\3\0\0\0\5\2", 10);
    const Bytes image = Packaged(1, settings);
    EmbeddedPackage package;
    const CarriedDocument got = ResolveCarriedDocument(image.data(), image.size(), package);
    EXPECT_TRUE(got.packaged);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data), got.length), "%PDF-1.5 doc");
    EXPECT_EQ(got.fileName, L"Guide.pdf");
    EXPECT_TRUE(got.encrypted);
    EXPECT_EQ(got.ownerPassword, "own");
    EXPECT_EQ(got.userPassword, "usr");
    EXPECT_EQ(got.keepFlags, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(got.sortOrder, 2);
}

TEST(CarriedDocument, UnusablePackagesAreErrors) {
    struct Case {
        const char* name;
        Bytes image;
        const char* want;
    };
    const Case kCases[] = {
        {"program without a payload", MakePe32Image(), "wrong magic"},
        {"no record", Packaged(0, NineZeroSettings()), "no document"},
        {"two records", Packaged(2, NineZeroSettings()), "2 documents"},
        {"settings with a trailing byte", Packaged(1, NineZeroSettings() + 'x'), "settings"},
    };
    for (const Case& c : kCases) {
        EmbeddedPackage package;
        try {
            ResolveCarriedDocument(c.image.data(), c.image.size(), package);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), kPackageOpenLocation) << c.name;
            EXPECT_NE(e.GetMessage().find(c.want), std::string::npos)
                << c.name << ": " << e.GetMessage();
        }
    }
}

}  // namespace
