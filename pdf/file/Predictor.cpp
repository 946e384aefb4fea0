// PNG (ISO 32000-1 7.4.4.4, PNG (W3C, 2003) section 9) and TIFF 6.0 (section 14)
// predictors applied to the output of a flate stream.
#include "pdf/file/Predictor.h"

#include <algorithm>
#include <cstdlib>

#include "pdf/file/Stream2.h"

namespace {

constexpr int kPredictorNone = 1;
constexpr int kPredictorTiff = 2;
constexpr int kPredictorPngFirst = 10;  // rows carry a PNG filter-type byte from here on
constexpr int kMaxColors = 32;

bool IsValidBitsPerComponent(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// Row length with the leading left-neighbour bytes, in 64 bits: Columns comes
// from the file and the product overflows 32 bits easily.
int64_t RowBytes(int columns, int colors, int bits) {
    const int64_t pixelBytes = (int64_t{colors} * bits + 7) / 8;
    return (int64_t{columns} * colors * bits + 7) / 8 + pixelBytes;
}

int Paeth(int left, int above, int upperLeft) {
    const int p = left + above - upperLeft;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - above);
    const int pc = std::abs(p - upperLeft);
    if (pa <= pb && pa <= pc) {
        return left;
    }
    return pb <= pc ? above : upperLeft;
}

}  // namespace

bool CPdfFlateStream::IsValidPredictor(int predictor, int columns, int colors, int bits) {
    if (predictor == kPredictorNone) {
        return true;  // the other parameters are not used
    }
    if (colors < 1 || colors > kMaxColors || !IsValidBitsPerComponent(bits) || columns < 1) {
        return false;
    }
    return RowBytes(columns, colors, bits) <= kMaxPredictorRowBytes;
}

CPdfPredictor::CPdfPredictor(int predictor, int columns, int colors, int bits)
    : m_predictor(predictor), m_colors(colors), m_bits(bits),
      m_pixelBytes(static_cast<size_t>((colors * bits + 7) / 8)),
      m_rowBytes(static_cast<size_t>(RowBytes(columns, colors, bits))),
      m_samples(static_cast<size_t>(columns) * static_cast<size_t>(colors)), m_row(m_rowBytes, 0),
      m_prev(m_rowBytes, 0), m_pos(m_rowBytes), m_end(false) {}

void CPdfPredictor::Reset() {
    std::fill(m_row.begin(), m_row.end(), 0);
    std::fill(m_prev.begin(), m_prev.end(), 0);
    m_pos = m_rowBytes;
    m_end = false;
}

int CPdfPredictor::GetChar(CPdfStream2& raw) {
    if (m_pos >= m_rowBytes && !ReadRow(raw)) {
        return -1;
    }
    return m_row[m_pos++];
}

int CPdfPredictor::LookChar(CPdfStream2& raw) {
    if (m_pos >= m_rowBytes && !ReadRow(raw)) {
        return -1;
    }
    return m_row[m_pos];
}

bool CPdfPredictor::ReadRow(CPdfStream2& raw) {
    if (m_end) {
        return false;
    }
    int type = 0;
    if (m_predictor >= kPredictorPngFirst) {
        type = raw.GetRawChar();
        if (type < 0) {
            m_end = true;
            return false;
        }
    }
    // The finished row becomes the row above; its left-neighbour bytes stay 0.
    m_row.swap(m_prev);
    for (size_t i = m_pixelBytes; i < m_rowBytes; ++i) {
        const int c = raw.GetRawChar();
        if (c < 0) {
            m_end = true;
            return false;
        }
        m_row[i] = static_cast<unsigned char>(c);
    }
    if (m_predictor >= kPredictorPngFirst) {
        UndoPngFilter(type);
    } else if (m_predictor == kPredictorTiff) {
        UndoTiffDifferencing();
    }
    m_pos = m_pixelBytes;
    return true;
}

// PNG filter types 0-4 (predictors 10-14); any other type byte leaves the row
// as read. Sums are modulo 256.
void CPdfPredictor::UndoPngFilter(int type) {
    unsigned char* row = m_row.data();
    const unsigned char* above = m_prev.data();
    const size_t left = m_pixelBytes;
    switch (type) {
    case 1:  // Sub
        for (size_t i = left; i < m_rowBytes; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + row[i - left]);
        }
        break;
    case 2:  // Up
        for (size_t i = left; i < m_rowBytes; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + above[i]);
        }
        break;
    case 3:  // Average
        for (size_t i = left; i < m_rowBytes; ++i) {
            row[i] = static_cast<unsigned char>(row[i] + ((row[i - left] + above[i]) >> 1));
        }
        break;
    case 4:  // Paeth
        for (size_t i = left; i < m_rowBytes; ++i) {
            row[i] = static_cast<unsigned char>(row[i] +
                                                Paeth(row[i - left], above[i], above[i - left]));
        }
        break;
    default:  // None, or an unknown type
        break;
    }
}

// TIFF predictor 2: each sample adds the same component of the pixel to its
// left, modulo 2^bits; samples are packed most significant bit first and every
// row starts on a byte. For 1-bit samples the sum modulo 2 is an XOR.
void CPdfPredictor::UndoTiffDifferencing() {
    unsigned char* data = m_row.data() + m_pixelBytes;
    const size_t colors = static_cast<size_t>(m_colors);
    if (m_bits == 8) {
        for (size_t i = colors; i < m_samples; ++i) {
            data[i] = static_cast<unsigned char>(data[i] + data[i - colors]);
        }
        return;
    }
    if (m_bits == 16) {
        for (size_t i = colors; i < m_samples; ++i) {
            const unsigned sum =
                ((unsigned{data[2 * i]} << 8) | data[2 * i + 1]) +
                ((unsigned{data[2 * (i - colors)]} << 8) | data[2 * (i - colors) + 1]);
            data[2 * i] = static_cast<unsigned char>(sum >> 8);
            data[2 * i + 1] = static_cast<unsigned char>(sum);
        }
        return;
    }
    // 1, 2 or 4 bits: a sample never straddles a byte.
    const unsigned bits = static_cast<unsigned>(m_bits);
    const unsigned mask = (1u << bits) - 1;
    const auto shiftOf = [bits](size_t sample) {
        return 8 - bits - static_cast<unsigned>((sample * bits) & 7);
    };
    for (size_t i = colors; i < m_samples; ++i) {
        const size_t byte = i * bits / 8;
        const unsigned shift = shiftOf(i);
        const size_t prevSample = i - colors;
        const unsigned left = (unsigned{data[prevSample * bits / 8]} >> shiftOf(prevSample)) & mask;
        const unsigned sum = ((unsigned{data[byte]} >> shift) + left) & mask;
        data[byte] = static_cast<unsigned char>((data[byte] & ~(mask << shift)) | (sum << shift));
    }
}
