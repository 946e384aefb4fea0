#include "app/UiStringTable.h"

namespace {

void AppendCodePoint(std::wstring* out, uint32_t cp) {
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
        cp -= 0x10000;
        out->push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(static_cast<wchar_t>(cp));
    }
}

}  // namespace

std::wstring DecodeUtf8(const std::string& utf8) {
    std::wstring out;
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = 0;
        uint32_t cp = 0;
        uint32_t least = 0;  // smallest code point of this length: rejects overlong forms
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
            least = 0x10000;
        }
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(utf8[i + k]);
            valid = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;  // resynchronise on the next byte
            continue;
        }
        AppendCodePoint(&out, cp);
        i += length;
    }
    return out;
}

bool LookupUiStringTable(uint16_t language, unsigned id, std::wstring* out) {
    size_t count = 0;
    const UiStringEntry* table = GetUiStringTable(&count);
    for (size_t i = 0; i < count; ++i) {
        if (table[i].language == language && table[i].id == id) {
            if (table[i].text[0] == '\0') {
                return false;
            }
            *out = DecodeUtf8(table[i].text);
            return true;
        }
    }
    return false;
}
