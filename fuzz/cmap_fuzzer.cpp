// ParseCMap1 over arbitrary bytes, then look-ups in the map it built. The
// first byte selects the code size (odd: 16 bits, even: 8); only PdfExcpt
// (a map past its assignment limit) may leave the parser.
#include <cstddef>
#include <cstdint>

#include "pdf/content/CharCodeToUnicode.h"
#include "pdf/objects/PdfExcpt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int bits = (data[0] & 1) != 0 ? 16 : 8;
    CCharCodeToUnicode map;
    try {
        map.ParseCMap1(data + 1, size - 1, bits);
    } catch (const PdfExcpt&) {
        return 0;
    }
    PdfUnicode values[kMaxUnicodePerCode];
    const uint32_t limit = map.GetSize();
    for (uint32_t code = 0; code < limit && code < 0x400; ++code) {
        const int count = map.MapToUnicode(code, values, kMaxUnicodePerCode);
        // Every mapped text is found again (character 0 never is).
        if (count > 0 && values[0] != 0) {
            uint32_t back = 0;
            if (!map.MapUnicodeToCode(values, count < kMaxUnicodePerCode ? count : kMaxUnicodePerCode,
                                      &back)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
