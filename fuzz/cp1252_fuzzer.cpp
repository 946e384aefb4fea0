// Windows-1252 conversions: every byte string survives bytes -> wide -> bytes,
// and any wide string either converts back to itself or is rejected.
#include "pdf/objects/Cp1252.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string back;
    if (!WideToBytes(BytesToWide(bytes), back) || back != bytes) {
        std::abort();
    }

    // The same input read as 16-bit units: characters from the whole Basic
    // Multilingual Plane, surrogates included.
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    }
    std::string narrow = "x";
    if (WideToBytes(wide, narrow)) {
        if (narrow.size() != wide.size() || BytesToWide(narrow) != wide) {
            std::abort();
        }
    } else if (!narrow.empty()) {
        std::abort();
    }
    return 0;
}
