#include "app/Utf16Le.h"

#include <cstdint>

namespace {

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void PutUnit(std::vector<unsigned char>& out, uint32_t unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
}

}  // namespace

std::wstring DecodeUtf16Le(const unsigned char* data, size_t byteCount) {
    const size_t units = byteCount / 2;
    std::wstring text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit =
            static_cast<uint32_t>(data[2 * i]) | (static_cast<uint32_t>(data[2 * i + 1]) << 8);
        if (kWideIsUtf16) {
            text.push_back(static_cast<wchar_t>(unit));
            continue;
        }
        if (IsHighSurrogate(unit) && i + 1 < units) {
            const uint32_t next = static_cast<uint32_t>(data[2 * i + 2]) |
                                  (static_cast<uint32_t>(data[2 * i + 3]) << 8);
            if (IsLowSurrogate(next)) {
                text.push_back(
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
                ++i;
                continue;
            }
        }
        const bool lone = IsHighSurrogate(unit) || IsLowSurrogate(unit);
        text.push_back(static_cast<wchar_t>(lone ? 0xFFFDu : unit));
    }
    return text;
}

std::vector<unsigned char> EncodeUtf16Le(const std::wstring& text) {
    std::vector<unsigned char> out;
    out.reserve(text.size() * 2);
    for (const wchar_t ch : text) {
        uint32_t value = static_cast<uint32_t>(ch);
        if (kWideIsUtf16) {
            PutUnit(out, value & 0xFFFF);
            continue;
        }
        if (value > 0x10FFFF || IsHighSurrogate(value) || IsLowSurrogate(value)) {
            value = 0xFFFD;
        }
        if (value >= 0x10000) {
            value -= 0x10000;
            PutUnit(out, 0xD800 + (value >> 10));
            PutUnit(out, 0xDC00 + (value & 0x3FF));
        } else {
            PutUnit(out, value);
        }
    }
    return out;
}
