// EmbeddedPackage over an arbitrary file image: the PE check, the payload
// parse and ReadSettings of every record. Nothing may read outside the image,
// and whatever the reader accepts must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/EmbeddedPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EmbeddedPackage package;
    if (!package.OpenImage(data, size)) {
        if (package.GetRecordCount() != 0) {
            std::abort();  // a failed parse keeps no partial record
        }
        return 0;
    }
    const uint64_t end = size;
    if (package.GetPayloadOffset() > end) {
        std::abort();
    }
    for (const PackageRecord& record : package.GetRecords()) {
        if (record.documentOffset < package.GetPayloadOffset() ||
            uint64_t{record.documentOffset} + record.documentLength > end ||
            uint64_t{record.settingsOffset} + record.settingsLength > end) {
            std::abort();
        }
        uint32_t length = 0;
        const unsigned char* document = package.GetDocumentBytes(record, &length);
        if (document != data + record.documentOffset || length != record.documentLength) {
            std::abort();
        }
        std::vector<std::wstring> strings;
        std::vector<bool> flags;
        int sortOrder = -1;
        if (package.ReadSettings(record, &strings, &flags, &sortOrder) &&
            (sortOrder < 0 || sortOrder > kMaxSortOrder ||
             flags.size() > uint64_t{record.settingsLength} * 8)) {
            std::abort();
        }
    }
    return 0;
}
