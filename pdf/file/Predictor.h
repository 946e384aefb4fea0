// PNG and TIFF predictors of FlateDecode streams (ISO 32000-1 7.4.4.4).
//
// The predictor pulls the inflater's output row by row through the raw
// stream's GetRawChar and hands out the predicted bytes. Its parameters must
// have passed CPdfFlateStream::IsValidPredictor. Never throws on bad data: end
// of input inside a row ends the output (the partial row is dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPdfStream2;

// Largest predictor row (type byte excluded) that a stream may ask for.
constexpr int64_t kMaxPredictorRowBytes = int64_t{1} << 20;

class CPdfPredictor {
public:
    CPdfPredictor(int predictor, int columns, int colors, int bits);

    // Back to the first row: the "row above" and the left neighbours are zero.
    void Reset();
    // Next predicted byte, or -1 at the end.
    int GetChar(CPdfStream2& raw);
    int LookChar(CPdfStream2& raw);

private:
    bool ReadRow(CPdfStream2& raw);
    void UndoPngFilter(int type);
    void UndoTiffDifferencing();

    int m_predictor;
    int m_colors;
    int m_bits;
    size_t m_pixelBytes;  // (Colors x bits + 7) / 8: the left neighbour distance
    size_t m_rowBytes;    // pixel bytes of zeros, then the row's bytes
    size_t m_samples;     // Columns x Colors
    std::vector<unsigned char> m_row;
    std::vector<unsigned char> m_prev;
    size_t m_pos;  // next byte of m_row to hand out
    bool m_end;
};
