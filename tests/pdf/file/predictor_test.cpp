// PNG and TIFF predictors of flate streams, compared with a plain encoder
// written here (PNG (W3C, 2003) section 9, TIFF 6.0 section 14).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/file/Stream2.h"
#include "tests/pdf/file/stream_test_util.h"

namespace {

using namespace stream_test;

struct Image {
    int columns;
    int colors;
    int bits;
    std::vector<std::string> rows;  // packed samples, rows start on a byte
};

size_t RowLength(int columns, int colors, int bits) {
    return (static_cast<size_t>(columns) * static_cast<size_t>(colors) * static_cast<size_t>(bits) +
            7) /
           8;
}

// Sample values drawn from a fixed pattern with runs and jumps, so each filter
// type meets carries, wrap-arounds and zero differences.
Image MakeImage(int columns, int colors, int bits, int rowCount) {
    Image image{columns, colors, bits, {}};
    const size_t length = RowLength(columns, colors, bits);
    const size_t sampleCount = static_cast<size_t>(columns) * static_cast<size_t>(colors);
    const size_t padding = length * 8 - sampleCount * static_cast<size_t>(bits);
    uint32_t state = 2463534242u;
    for (int r = 0; r < rowCount; ++r) {
        std::string row(length, '\0');
        for (size_t i = 0; i < length; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[i] = static_cast<char>((i % 7 == 0) ? static_cast<unsigned char>(r * 3)
                                                    : static_cast<unsigned char>(state));
        }
        // The bits after the last sample are padding, written as 0.
        if (padding != 0) {
            row[length - 1] =
                static_cast<char>(static_cast<unsigned char>(row[length - 1]) & (0xff << padding));
        }
        image.rows.push_back(row);
    }
    return image;
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// PNG filtering: each row is its type byte and the differences to the
// prediction of that type.
std::string EncodePng(const Image& image, const std::vector<int>& types) {
    const size_t bpp = static_cast<size_t>((image.colors * image.bits + 7) / 8);
    std::string out;
    std::string above(image.rows[0].size(), '\0');
    for (size_t r = 0; r < image.rows.size(); ++r) {
        const std::string& row = image.rows[r];
        const int type = types[r % types.size()];
        out.push_back(static_cast<char>(type));
        for (size_t i = 0; i < row.size(); ++i) {
            const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
            const int b = static_cast<unsigned char>(above[i]);
            const int c = i >= bpp ? static_cast<unsigned char>(above[i - bpp]) : 0;
            int prediction = 0;
            switch (type) {
            case 1:
                prediction = a;
                break;
            case 2:
                prediction = b;
                break;
            case 3:
                prediction = (a + b) / 2;
                break;
            case 4:
                prediction = Paeth(a, b, c);
                break;
            default:
                break;
            }
            out.push_back(static_cast<char>(static_cast<unsigned char>(row[i]) - prediction));
        }
        above = row;
    }
    return out;
}

unsigned GetSample(const std::string& row, size_t index, int bits) {
    if (bits == 16) {
        return (static_cast<unsigned>(static_cast<unsigned char>(row[2 * index])) << 8) |
               static_cast<unsigned char>(row[2 * index + 1]);
    }
    const size_t bit = index * static_cast<size_t>(bits);
    const unsigned byte = static_cast<unsigned char>(row[bit / 8]);
    return (byte >> (8 - static_cast<size_t>(bits) - bit % 8)) & ((1u << bits) - 1);
}

void SetSample(std::string& row, size_t index, int bits, unsigned value) {
    if (bits == 16) {
        row[2 * index] = static_cast<char>(value >> 8);
        row[2 * index + 1] = static_cast<char>(value & 0xff);
        return;
    }
    const size_t bit = index * static_cast<size_t>(bits);
    const unsigned shift = static_cast<unsigned>(8 - static_cast<size_t>(bits) - bit % 8);
    const unsigned mask = ((1u << bits) - 1) << shift;
    unsigned byte = static_cast<unsigned char>(row[bit / 8]);
    byte = (byte & ~mask) | ((value << shift) & mask);
    row[bit / 8] = static_cast<char>(byte);
}

// TIFF predictor 2: each sample minus the same component of the pixel to its
// left, modulo 2^bits.
std::string EncodeTiff(const Image& image) {
    const size_t samples = static_cast<size_t>(image.columns) * static_cast<size_t>(image.colors);
    const size_t colors = static_cast<size_t>(image.colors);
    const unsigned modulo = image.bits == 16 ? 0xffffu : (1u << image.bits) - 1;
    std::string out;
    for (const std::string& row : image.rows) {
        std::string encoded = row;
        for (size_t i = colors; i < samples; ++i) {
            const unsigned diff =
                (GetSample(row, i, image.bits) - GetSample(row, i - colors, image.bits)) & modulo;
            SetSample(encoded, i, image.bits, diff);
        }
        out += encoded;
    }
    return out;
}

std::string Join(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) {
        out += row;
    }
    return out;
}

TEST(Predictor, PngRowsOfMixedTypesDecode) {
    struct Case {
        const char* name;
        int predictor;
        int columns;
        int colors;
        int bits;
        std::vector<int> types;
    };
    const Case kCases[] = {
        {"gray 8-bit, every type in turn", 10, 37, 1, 8, {0, 1, 2, 3, 4}},
        {"predictor 11 still follows the row types", 11, 37, 1, 8, {4, 3, 2, 1, 0}},
        {"RGB 8-bit under predictor 12", 12, 20, 3, 8, {2, 4, 1, 3, 0}},
        {"CMYK 16-bit under predictor 13", 13, 9, 4, 16, {3, 1, 4, 2, 0}},
        {"1-bit rows under predictor 14", 14, 61, 1, 1, {4, 2, 1, 3, 0}},
        {"2-bit RGB under predictor 15", 15, 13, 3, 2, {1, 4, 0, 3, 2}},
        {"4-bit pairs, Paeth only", 15, 11, 2, 4, {4}},
        {"cross-reference stream rows (W 1 2 1)", 12, 4, 1, 8, {2}},
        {"32 components", 10, 3, 32, 8, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : kCases) {
        const Image image = MakeImage(c.columns, c.colors, c.bits, 23);
        const std::string compressed = ZlibCompress(EncodePng(image, c.types));
        const std::string decoded =
            InflateOwn(compressed, c.predictor, c.columns, c.colors, c.bits);
        EXPECT_TRUE(decoded == Join(image.rows)) << c.name;
    }
}

TEST(Predictor, TiffHorizontalDifferencingDecodesAtEveryWidth) {
    struct Case {
        const char* name;
        int columns;
        int colors;
        int bits;
    };
    const Case kCases[] = {
        {"1-bit gray with a padded last byte", 13, 1, 1},
        {"1-bit RGB", 16, 3, 1},
        {"2-bit RGB with padding", 7, 3, 2},
        {"4-bit two components", 9, 2, 4},
        {"8-bit RGB", 25, 3, 8},
        {"8-bit gray", 64, 1, 8},
        {"16-bit two components", 10, 2, 16},
        {"16-bit CMYK", 5, 4, 16},
    };
    for (const Case& c : kCases) {
        const Image image = MakeImage(c.columns, c.colors, c.bits, 9);
        const std::string compressed = ZlibCompress(EncodeTiff(image));
        const std::string decoded = InflateOwn(compressed, 2, c.columns, c.colors, c.bits);
        EXPECT_TRUE(decoded == Join(image.rows)) << c.name;
    }
}

TEST(Predictor, FixedRows) {
    struct Case {
        const char* name;
        int predictor;
        int columns;
        std::string in;  // before compression
        std::string want;
    };
    const Case kCases[] = {
        {"each 5-byte row (type byte and 4 bytes) gives 4 bytes", 12, 4,
         std::string("\x02\x01\x00\x10\x00\x02\x00\x00\x01\x00", 10),
         std::string("\x01\x00\x10\x00\x01\x00\x11\x00", 8)},
        {"a partial last row is dropped", 12, 4,
         std::string("\x00"
                     "abcd"
                     "\x00"
                     "ef",
                     8),
         "abcd"},
        {"an unknown type byte leaves the row as read", 10, 3,
         std::string("\x07"
                     "xyz",
                     4),
         "xyz"},
        {"sums wrap modulo 256", 11, 2, std::string("\x01\xff\x02", 3), std::string("\xff\x01", 2)},
        {"no rows", 12, 4, "", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(InflateOwn(ZlibCompress(c.in), c.predictor, c.columns, 1, 8), c.want) << c.name;
    }
}

TEST(Predictor, RawAndPeekedBytes) {
    const Image image = MakeImage(10, 3, 8, 12);
    const std::string filtered = EncodePng(image, {0, 1, 2, 3, 4});
    const std::string compressed = ZlibCompress(filtered);

    // GetRawChar hands out the inflater's output before prediction.
    CPdfFlateStream* flate = new CPdfFlateStream(MakeMemory(compressed), 12, 10, 3, 8);
    flate->Reset();
    std::string raw;
    for (int c = flate->GetRawChar(); c >= 0; c = flate->GetRawChar()) {
        raw.push_back(static_cast<char>(c));
    }
    EXPECT_TRUE(raw == filtered);

    // LookChar shows the predicted byte that GetChar returns next, and Reset
    // starts over with a zero row above.
    for (int pass = 0; pass < 2; ++pass) {
        flate->Reset();
        std::string out;
        for (;;) {
            const int peeked = flate->LookChar();
            const int c = flate->GetChar();
            ASSERT_EQ(peeked, c) << "pass " << pass << " byte " << out.size();
            if (c < 0) {
                break;
            }
            out.push_back(static_cast<char>(c));
        }
        EXPECT_TRUE(out == Join(image.rows)) << "pass " << pass;
    }
    flate->DecRef();
}

TEST(Predictor, ParameterValidation) {
    struct Case {
        const char* name;
        int predictor;
        int columns;
        int colors;
        int bits;
        bool want;
    };
    const Case kCases[] = {
        {"predictor 1 ignores the other parameters", 1, 0, 0, 0, true},
        {"typical cross-reference stream", 12, 5, 1, 8, true},
        {"Columns 2^30 with 4 colors overflows 32 bits", 12, 1073741824, 4, 8, false},
        {"2^32 sample bits wrap to 0 in 32 bits", 2, 134217728, 32, 1, false},
        {"largest int Columns", 15, 2147483647, 32, 16, false},
        {"Colors 0", 12, 4, 0, 8, false},
        {"Colors 32", 12, 4, 32, 8, true},
        {"Colors 33", 12, 4, 33, 8, false},
        {"negative Colors", 12, 4, -1, 8, false},
        {"BitsPerComponent 3", 12, 4, 1, 3, false},
        {"BitsPerComponent 0", 12, 4, 1, 0, false},
        {"BitsPerComponent 32", 12, 4, 1, 32, false},
        {"BitsPerComponent 16", 2, 4, 1, 16, true},
        {"Columns 0", 12, 0, 1, 8, false},
        {"negative Columns", 12, -5, 1, 8, false},
        {"row of exactly 1 MB with its left byte", 12, 1048575, 1, 8, true},
        {"row one byte over 1 MB", 12, 1048576, 1, 8, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(CPdfFlateStream::IsValidPredictor(c.predictor, c.columns, c.colors, c.bits),
                  c.want)
            << c.name;
    }
}

TEST(Predictor, LargestRowDecodes) {
    // A single row at the size limit: type byte Up plus 1 MB - 1 of data.
    const int columns = 1048575;
    std::string row(static_cast<size_t>(columns), '\0');
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = static_cast<char>(i * 31);
    }
    const std::string compressed = ZlibCompress(std::string(1, '\x02') + row + '\x01' + row);
    const std::string decoded = InflateOwn(compressed, 12, columns, 1, 8);
    ASSERT_EQ(decoded.size(), 2 * row.size());
    EXPECT_TRUE(decoded.compare(0, row.size(), row) == 0);
}

}  // namespace
