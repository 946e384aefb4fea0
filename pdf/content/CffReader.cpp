// The compact font reader (Adobe Technical Note #5176, The Compact Font Format):
// the font name from the Name INDEX and the encoding from the
// Top DICT's Encoding, charset and CharStrings entries. Every offset, count
// and size read from the font is checked against the bytes before use; any
// inconsistency leaves the font without a built-in encoding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content/FontData.h"
#include "pdf/content/FontFile.h"

namespace {

// TN #5176 4: at most 48 operands precede a DICT operator.
constexpr int kMaxDictOperands = 48;

class CReader {
public:
    CReader(const unsigned char* data, size_t length) : m_data(data), m_length(length) {}

    size_t Length() const { return m_length; }
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= m_length && count <= m_length - offset;
    }
    // Big-endian unsigned value of `size` (1-4) bytes at `offset`.
    bool Read(uint64_t offset, int size, uint32_t* value) const {
        if (size < 1 || size > 4 || !Has(offset, static_cast<uint64_t>(size))) {
            return false;
        }
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            v = (v << 8) | m_data[offset + static_cast<uint64_t>(i)];
        }
        *value = v;
        return true;
    }
    const unsigned char* At(uint64_t offset) const { return m_data + offset; }

private:
    const unsigned char* m_data;
    size_t m_length;
};

// An INDEX (TN #5176 5): count, offSize, count + 1 offsets, data.
struct CIndex {
    uint64_t position = 0;  // of the count field
    uint32_t count = 0;
    int offSize = 0;
    uint64_t dataStart = 0;  // the byte offset 1 refers to
    uint64_t end = 0;        // first byte after the INDEX
};

bool ReadIndex(const CReader& r, uint64_t position, CIndex* index) {
    uint32_t count = 0;
    if (!r.Read(position, 2, &count)) {
        return false;
    }
    index->position = position;
    index->count = count;
    if (count == 0) {
        index->offSize = 0;
        index->dataStart = position + 2;
        index->end = position + 2;
        return true;
    }
    uint32_t offSize = 0;
    if (!r.Read(position + 2, 1, &offSize) || offSize < 1 || offSize > 4) {
        return false;
    }
    const uint64_t offsetsSize = (uint64_t{count} + 1) * offSize;
    if (!r.Has(position + 3, offsetsSize)) {
        return false;
    }
    index->offSize = static_cast<int>(offSize);
    index->dataStart = position + 3 + offsetsSize - 1;
    // Offsets count from the byte before the data: the first is always 1.
    uint32_t first = 0;
    if (!r.Read(position + 3, index->offSize, &first) || first != 1) {
        return false;
    }
    uint32_t last = 0;
    if (!r.Read(position + 3 + uint64_t{count} * offSize, index->offSize, &last) || last < 1 ||
        !r.Has(index->dataStart + 1, last - 1)) {
        return false;
    }
    index->end = index->dataStart + last;
    return true;
}

// Element `i` as [start, end) byte offsets; false when its offsets are out of
// order or outside the INDEX's data.
bool GetIndexElement(const CReader& r, const CIndex& index, uint32_t i, uint64_t* start,
                     uint64_t* end) {
    if (i >= index.count) {
        return false;
    }
    const uint64_t table = index.position + 3;
    uint32_t first = 0;
    uint32_t next = 0;
    if (!r.Read(table + uint64_t{i} * static_cast<uint64_t>(index.offSize), index.offSize, &first) ||
        !r.Read(table + (uint64_t{i} + 1) * static_cast<uint64_t>(index.offSize), index.offSize,
                &next)) {
        return false;
    }
    if (first < 1 || next < first || index.dataStart + next > index.end) {
        return false;
    }
    *start = index.dataStart + first;
    *end = index.dataStart + next;
    return true;
}

bool GetIndexString(const CReader& r, const CIndex& index, uint32_t i, std::string* out) {
    uint64_t start = 0;
    uint64_t end = 0;
    if (!GetIndexElement(r, index, i, &start, &end) || end - start > kMaxFontProgramName) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(r.At(start)), static_cast<size_t>(end - start));
    return true;
}

struct CTopDict {
    int64_t charset = 0;
    int64_t encoding = 0;
    int64_t charStrings = -1;
    bool cidKeyed = false;
};

// The Top DICT entries the encoding needs (TN #5176 4 and 9).
bool ParseTopDict(const CReader& r, uint64_t start, uint64_t end, CTopDict* dict) {
    double operands[kMaxDictOperands];
    int count = 0;
    uint64_t p = start;
    while (p < end) {
        const unsigned char b0 = *r.At(p);
        if (b0 <= 21) {
            int op = b0;
            ++p;
            if (b0 == 12) {
                if (p >= end) {
                    return false;
                }
                op = 0x0C00 | *r.At(p);
                ++p;
            }
            const double last = count > 0 ? operands[count - 1] : 0.0;
            const bool integral = last >= -2147483648.0 && last <= 2147483647.0;
            switch (op) {
            case 15:
                if (count < 1 || !integral) {
                    return false;
                }
                dict->charset = static_cast<int64_t>(last);
                break;
            case 16:
                if (count < 1 || !integral) {
                    return false;
                }
                dict->encoding = static_cast<int64_t>(last);
                break;
            case 17:
                if (count < 1 || !integral) {
                    return false;
                }
                dict->charStrings = static_cast<int64_t>(last);
                break;
            case 0x0C1E:  // ROS
                dict->cidKeyed = true;
                break;
            default:
                break;
            }
            count = 0;
            continue;
        }
        if (count >= kMaxDictOperands) {
            return false;
        }
        double value = 0.0;
        if (b0 == 28 || b0 == 29) {
            const int size = b0 == 28 ? 2 : 4;
            uint32_t raw = 0;
            if (p + 1 + static_cast<uint64_t>(size) > end || !r.Read(p + 1, size, &raw)) {
                return false;
            }
            value = size == 2 ? static_cast<double>(static_cast<int16_t>(raw))
                              : static_cast<double>(static_cast<int32_t>(raw));
            p += 1 + static_cast<uint64_t>(size);
        } else if (b0 == 30) {
            // A real: nibbles up to the 0xF terminator. Its value is never an
            // offset, so it only has to be skipped.
            ++p;
            bool done = false;
            while (!done && p < end) {
                const unsigned char b = *r.At(p);
                done = (b >> 4) == 0xF || (b & 0xF) == 0xF;
                ++p;
            }
            if (!done) {
                return false;
            }
        } else if (b0 >= 32 && b0 <= 246) {
            value = b0 - 139;
            ++p;
        } else if (b0 >= 247 && b0 <= 254) {
            if (p + 1 >= end) {
                return false;
            }
            const int b1 = *r.At(p + 1);
            value = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
            p += 2;
        } else {
            return false;  // 22-27, 31, 255: reserved
        }
        operands[count++] = value;
    }
    return true;
}

// SID -> glyph name: the standard strings, then the String INDEX.
bool SidName(const CReader& r, const CIndex& strings, uint32_t sid, std::string* name) {
    if (sid < static_cast<uint32_t>(kCffStandardStringCount)) {
        *name = CffStandardString(static_cast<int>(sid));
        return true;
    }
    return GetIndexString(r, strings, sid - static_cast<uint32_t>(kCffStandardStringCount), name);
}

// The charset (TN #5176 13) as GID -> SID for nGlyphs glyphs.
bool ReadCharset(const CReader& r, int64_t offset, uint32_t nGlyphs, std::vector<uint16_t>* sids) {
    sids->assign(nGlyphs, 0);  // GID 0 is .notdef
    if (offset == 0) {
        for (uint32_t gid = 0; gid < nGlyphs && gid < kCffIsoAdobeCharsetCount; ++gid) {
            (*sids)[gid] = static_cast<uint16_t>(gid);
        }
        sids->resize(std::min<uint32_t>(nGlyphs, kCffIsoAdobeCharsetCount));
        return true;
    }
    if (offset == 1 || offset == 2) {
        int count = 0;
        const uint16_t* table = CffPredefinedCharset(static_cast<int>(offset), &count);
        sids->resize(std::min<uint32_t>(nGlyphs, static_cast<uint32_t>(count)));
        for (size_t gid = 0; gid < sids->size(); ++gid) {
            (*sids)[gid] = table[gid];
        }
        return true;
    }
    if (offset < 0) {
        return false;
    }
    uint64_t p = static_cast<uint64_t>(offset);
    uint32_t format = 0;
    if (!r.Read(p, 1, &format)) {
        return false;
    }
    ++p;
    uint32_t gid = 1;
    if (format == 0) {
        for (; gid < nGlyphs; ++gid, p += 2) {
            uint32_t sid = 0;
            if (!r.Read(p, 2, &sid)) {
                return false;
            }
            (*sids)[gid] = static_cast<uint16_t>(sid);
        }
        return true;
    }
    if (format != 1 && format != 2) {
        return false;
    }
    const int leftSize = format == 1 ? 1 : 2;
    // Each range covers at least one glyph, so this ends within nGlyphs ranges.
    while (gid < nGlyphs) {
        uint32_t first = 0;
        uint32_t left = 0;
        if (!r.Read(p, 2, &first) || !r.Read(p + 2, leftSize, &left)) {
            return false;
        }
        p += 2 + static_cast<uint64_t>(leftSize);
        for (uint32_t i = 0; i <= left && gid < nGlyphs; ++i, ++gid) {
            const uint32_t sid = first + i;
            if (sid > 0xFFFF) {
                return false;
            }
            (*sids)[gid] = static_cast<uint16_t>(sid);
        }
    }
    return true;
}

}  // namespace

void CFoFiType1C::Parse() {
    m_name.clear();
    m_hasEncoding = false;
    m_cidKeyed = false;
    m_encoding.fill(std::string());
    if (m_data == nullptr) {
        return;
    }
    const CReader r(m_data, m_length);
    // Header: major, minor, hdrSize, offSize; the Name INDEX follows hdrSize.
    uint32_t headerSize = 0;
    if (!r.Read(2, 1, &headerSize) || headerSize < 4) {
        return;
    }
    CIndex names;
    if (!ReadIndex(r, headerSize, &names)) {
        return;
    }
    std::string name;
    if (names.count >= 1 && GetIndexString(r, names, 0, &name)) {
        m_name = std::move(name);
    }
    if (!ParseEncoding()) {
        m_hasEncoding = false;
        m_encoding.fill(std::string());
    }
}

bool CFoFiType1C::ParseEncoding() {
    const CReader r(m_data, m_length);
    uint32_t headerSize = 0;
    CIndex names;
    CIndex topDicts;
    CIndex strings;
    if (!r.Read(2, 1, &headerSize) || !ReadIndex(r, headerSize, &names) ||
        !ReadIndex(r, names.end, &topDicts) || !ReadIndex(r, topDicts.end, &strings)) {
        return false;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    CTopDict top;
    if (!GetIndexElement(r, topDicts, 0, &start, &end) || !ParseTopDict(r, start, end, &top)) {
        return false;
    }
    if (top.cidKeyed) {
        m_cidKeyed = true;
        return false;
    }
    if (top.encoding == 0 || top.encoding == 1) {
        const char* const* table =
            GetStandardEncoding(top.encoding == 0 ? kEncStandardEncoding : kEncCffExpertEncoding);
        for (size_t code = 0; code < 256; ++code) {
            m_encoding[code] = table[code] != nullptr ? table[code] : "";
        }
        m_hasEncoding = true;
        return true;
    }
    // A custom encoding maps codes to glyph ids; the charset names the glyphs.
    CIndex charStrings;
    if (top.charStrings < 0 || top.encoding < 0 ||
        !ReadIndex(r, static_cast<uint64_t>(top.charStrings), &charStrings)) {
        return false;
    }
    const uint32_t nGlyphs = charStrings.count;
    std::vector<uint16_t> sids;
    if (!ReadCharset(r, top.charset, nGlyphs, &sids)) {
        return false;
    }
    auto glyphName = [&](uint32_t gid, std::string* out) {
        return gid < sids.size() && SidName(r, strings, sids[gid], out);
    };
    uint64_t p = static_cast<uint64_t>(top.encoding);
    uint32_t format = 0;
    if (!r.Read(p, 1, &format)) {
        return false;
    }
    ++p;
    const bool supplement = (format & 0x80) != 0;
    format &= 0x7F;
    if (format == 0) {
        uint32_t nCodes = 0;
        if (!r.Read(p, 1, &nCodes)) {
            return false;
        }
        ++p;
        for (uint32_t i = 0; i < nCodes; ++i, ++p) {
            uint32_t code = 0;
            std::string glyph;
            if (!r.Read(p, 1, &code) || !glyphName(i + 1, &glyph)) {
                return false;
            }
            m_encoding[code] = std::move(glyph);
        }
    } else if (format == 1) {
        uint32_t nRanges = 0;
        if (!r.Read(p, 1, &nRanges)) {
            return false;
        }
        ++p;
        uint32_t gid = 1;
        for (uint32_t i = 0; i < nRanges; ++i, p += 2) {
            uint32_t first = 0;
            uint32_t left = 0;
            if (!r.Read(p, 1, &first) || !r.Read(p + 1, 1, &left) || first + left > 255) {
                return false;
            }
            for (uint32_t code = first; code <= first + left; ++code, ++gid) {
                std::string glyph;
                if (!glyphName(gid, &glyph)) {
                    return false;
                }
                m_encoding[code] = std::move(glyph);
            }
        }
    } else {
        return false;
    }
    if (supplement) {
        uint32_t nSups = 0;
        if (!r.Read(p, 1, &nSups)) {
            return false;
        }
        ++p;
        for (uint32_t i = 0; i < nSups; ++i, p += 3) {
            uint32_t code = 0;
            uint32_t sid = 0;
            std::string glyph;
            if (!r.Read(p, 1, &code) || !r.Read(p + 1, 2, &sid) || !SidName(r, strings, sid, &glyph)) {
                return false;
            }
            m_encoding[code] = std::move(glyph);
        }
    }
    m_hasEncoding = true;
    return true;
}
