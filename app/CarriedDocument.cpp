#include "app/CarriedDocument.h"

#include <string>

#include "app/EmbeddedPackage.h"
#include "pdf/objects/PdfExcpt.h"

CarriedDocument ResolveCarriedDocument(const unsigned char* image, size_t size,
                                       EmbeddedPackage& package) {
    CarriedDocument result;
    // PDF files begin with "%PDF-" or junk before it (ISO 32000-1 7.5.2 leaves
    // room for it), never with a DOS header.
    if (size < 2 || image[0] != 'M' || image[1] != 'Z') {
        result.data = image;
        result.length = size;
        return result;
    }
    if (!package.OpenImage(image, size)) {
        throw PdfExcpt(kPackageOpenLocation, package.GetOpenError());
    }
    if (package.GetRecordCount() != 1) {
        throw PdfExcpt(kPackageOpenLocation, package.GetRecordCount() == 0
                                                 ? std::string("The program carries no document")
                                                 : "The program carries " +
                                                       std::to_string(package.GetRecordCount()) +
                                                       " documents instead of one");
    }
    const PackageRecord& record = package.GetFirstRecord();
    std::vector<std::wstring> strings;
    if (!package.ReadSettings(record, &strings, &result.keepFlags, &result.sortOrder)) {
        throw PdfExcpt(kPackageOpenLocation, "The package's settings block is damaged");
    }
    uint32_t length = 0;
    result.data = package.GetDocumentBytes(record, &length);
    result.length = length;
    result.packaged = true;
    result.fileName = record.fileName;
    result.encrypted = record.encrypted != 0;
    result.ownerPassword = record.ownerPassword;
    result.userPassword = record.userPassword;
    return result;
}
