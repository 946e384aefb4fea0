// CPdfStream::Decode85: ASCII base-85 decoding (ISO 32000-1 7.4.3).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kLocation = "CPdfStream::Decode85()";

bool IsSkipped(unsigned char c) {
    return c == 0 || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' ||
           c == 127;
}

// Appends the first `count` bytes of a group's value, most significant first.
// A group above 2^32 - 1 (only "s8W-!" and below are valid) keeps its low 32
// bits.
void AppendGroup(std::vector<unsigned char>& out, const unsigned digits[5], int count) {
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
        value = value * 85 + digits[i];
    }
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (24 - 8 * i)));
    }
}

}  // namespace

void CPdfStream::Decode85(const unsigned char* data, int length) {
    m_scratch.clear();
    unsigned digits[5] = {};
    int n = 0;  // characters in the current group
    for (int i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (IsSkipped(c)) {
            continue;
        }
        if (c == 'z') {
            if (n != 0) {
                throw PdfExcpt(kLocation, "z inside ascii85 5-tuple");
            }
            m_scratch.insert(m_scratch.end(), 4, 0);
            continue;
        }
        if (c == '~') {
            if (i + 1 >= length || data[i + 1] != '>') {
                throw PdfExcpt(kLocation, "~ without > in ascii85 section");
            }
            // A final group of n characters stands for n - 1 bytes: it is
            // padded with the highest digit ("u") and truncated.
            if (n >= 2) {
                for (int k = n; k < 5; ++k) {
                    digits[k] = 84;
                }
                AppendGroup(m_scratch, digits, n - 1);
            }
            unsigned char* out = nullptr;
            if (!m_scratch.empty()) {
                out = static_cast<unsigned char*>(std::malloc(m_scratch.size()));
                if (out == nullptr) {
                    throw std::bad_alloc();
                }
                std::memcpy(out, m_scratch.data(), m_scratch.size());
            }
            const int outLength = static_cast<int>(m_scratch.size());
            m_scratch.clear();
            SetData(out, outLength);
            return;
        }
        if (c < '!' || c > 'u') {
            throw PdfExcpt(kLocation, "Bad character in ascii85 region");
        }
        digits[n++] = static_cast<unsigned>(c - '!');
        if (n == 5) {
            AppendGroup(m_scratch, digits, 4);
            n = 0;
        }
    }
    // No end marker: the data stays as it is.
    m_scratch.clear();
}
