// Writing the character records back into the strings they came from, after
// a replacement has edited them.
#include <cstdio>

#include "pdf/content/TextLayer.h"

void CPdfTextLayer::WriteBackStrings(const CPdfContentStream& stream) {
    const int count = stream.GetShownStringCount();
    if (count <= 0) {
        return;
    }
    // Only strings holding a replaced (made or blanked) record are rebuilt.
    // Every other string keeps its operand exactly as parsed: rebuilding it
    // from records could only lose what the records do not capture (its
    // hexadecimal or literal form, bytes of a string shown without a font).
    std::vector<unsigned char> touched(static_cast<size_t>(count), 0);
    bool any = false;
    for (const CPdfCharRecord& record : m_records) {
        if (record.replaced && record.stringIndex >= 0 && record.stringIndex < count) {
            touched[static_cast<size_t>(record.stringIndex)] = 1;
            any = true;
        }
    }
    if (!any) {
        return;
    }

    struct CRebuilt {
        std::string bytes;
        bool cid = false;
    };
    std::vector<CRebuilt> rebuilt(static_cast<size_t>(count));
    for (const CPdfCharRecord& record : m_records) {
        if (record.stringIndex < 0 || record.stringIndex >= count ||
            !touched[static_cast<size_t>(record.stringIndex)] || record.text.empty()) {
            continue;
        }
        // A replacement record's text is the code the font uses for the new
        // character; every other record writes its own code back.
        const uint32_t value =
            record.replaced ? static_cast<uint32_t>(record.text[0]) : record.code;
        CRebuilt& target = rebuilt[static_cast<size_t>(record.stringIndex)];
        if (record.cid) {
            target.bytes += static_cast<char>((value >> 8) & 0xFF);
            target.cid = true;
        }
        target.bytes += static_cast<char>(value & 0xFF);
    }

    for (int i = 0; i < count; ++i) {
        if (!touched[static_cast<size_t>(i)]) {
            continue;
        }
        const CPdfShownString* shown = stream.GetShownString(i);
        if (shown == nullptr || shown->text == nullptr) {
            continue;
        }
        const CRebuilt& target = rebuilt[static_cast<size_t>(i)];
        if (!target.cid) {
            shown->text->SetBytes(target.bytes);
            continue;
        }
        // Two-byte codes are written as hexadecimal digits, four per code.
        std::string digits;
        digits.reserve(target.bytes.size() * 2);
        for (char byte : target.bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(byte));
            digits += pair;
        }
        std::unique_ptr<CPdfString> hex(CPdfString::CreateHexForm(digits));
        *shown->text = *hex;
    }
}
