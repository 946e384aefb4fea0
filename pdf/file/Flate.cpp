// The second layer's own inflater: zlib framing (RFC 1950) around DEFLATE data
// (RFC 1951), decoded one output byte at a time through a 32 KB window.
//
// Damaged data never throws and never reads or writes outside the window or
// the code tables: every fault (a bad header, a code table that is not a
// proper prefix code, a symbol the format does not define, a distance reaching
// before the first byte produced, the input ending early) simply ends the
// stream. The bytes produced before the fault are still delivered.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pdf/file/Predictor.h"
#include "pdf/file/Stream2.h"

namespace {

constexpr int kWindowSize = 32768;  // RFC 1951 2: distances reach back at most 32 KB
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxLitLenCodes = 286;  // HLIT + 257 may claim up to 288
constexpr int kMaxDistCodes = 30;     // HDIST + 1 may claim up to 32
constexpr int kCodeLengthCodes = 19;
constexpr int kEndOfBlock = 256;
constexpr int kFirstLengthSymbol = 257;

// RFC 1951 3.2.5: base and extra bits of length symbols 257-285 and of
// distance symbols 0-29.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// RFC 1951 3.2.7: order in which the code-length code lengths are sent.
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code as one lookup table indexed by the next `maxBits`
// input bits (first bit lowest). An entry holds (code length << 16) | symbol;
// 0 marks bit patterns that no code of the set begins with.
struct HuffmanTable {
    std::vector<uint32_t> entries;
    int maxBits = 0;
};

uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// Builds the table of the code whose lengths (0-15, 0 = unused) are given per
// symbol (RFC 1951 3.2.2). Fails for an over-subscribed set and for an
// incomplete one, except a single one-bit code when `allowSingleCode` is set.
// A set without any code builds a table that matches nothing.
bool BuildTable(const uint8_t* lengths, int count, bool allowSingleCode, HuffmanTable& table) {
    int counts[kMaxCodeBits + 1] = {};
    for (int i = 0; i < count; ++i) {
        ++counts[lengths[i]];
    }
    counts[0] = 0;
    int maxBits = 0;
    int codes = 0;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        if (counts[bits] != 0) {
            maxBits = bits;
            codes += counts[bits];
        }
    }
    table.maxBits = maxBits;
    table.entries.assign(size_t{1} << maxBits, 0);
    if (codes == 0) {
        return true;
    }
    // Kraft sum: the codes of each length must fit in what is left unused by
    // the shorter ones.
    int unused = 1;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        unused = unused * 2 - counts[bits];
        if (unused < 0) {
            return false;
        }
    }
    if (unused > 0 && !(allowSingleCode && codes == 1 && counts[1] == 1)) {
        return false;
    }
    uint32_t next[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        code = (code + static_cast<uint32_t>(counts[bits - 1])) << 1;
        next[bits] = code;
    }
    const size_t size = table.entries.size();
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        const uint32_t entry =
            (static_cast<uint32_t>(length) << 16) | static_cast<uint32_t>(symbol);
        for (size_t i = ReverseBits(next[length]++, length); i < size; i += size_t{1} << length) {
            table.entries[i] = entry;
        }
    }
    return true;
}

}  // namespace

struct CPdfFlateStream::State {
    unsigned char window[kWindowSize];
    uint32_t writeIndex = 0;  // total bytes written, masked on use
    uint32_t pending = 0;     // bytes at the window's end not yet handed out
    int64_t produced = 0;     // total output, for the distance check
    uint32_t bitBuffer = 0;   // input bits not yet used, first bit lowest
    int bitCount = 0;
    bool started = false;
    bool end = false;  // no more output
    bool inBlock = false;
    bool lastBlock = false;
    bool compressed = false;  // the current block uses Huffman codes
    uint32_t storedLeft = 0;  // bytes left in the current stored block
    HuffmanTable litLen;
    HuffmanTable dist;
    std::unique_ptr<CPdfPredictor> predictor;

    void Start(CPdfStream2& source);
    // Leaves output pending, or sets `end`.
    void Refill(CPdfStream2& source);

private:
    bool NeedBits(CPdfStream2& source, int count);
    bool GetBits(CPdfStream2& source, int count, uint32_t& value);
    int DecodeSymbol(CPdfStream2& source, const HuffmanTable& table);
    bool StartBlock(CPdfStream2& source);
    bool ReadDynamicTables(CPdfStream2& source);
    void SetFixedTables();
    void CopyStored(CPdfStream2& source);
    void DecodeOne(CPdfStream2& source);
    void Put(unsigned char byte) {
        window[writeIndex++ & kWindowMask] = byte;
        ++pending;
        ++produced;
    }
};

namespace {
constexpr int kSymbolEndOfInput = -1;
constexpr int kSymbolInvalid = -2;
}  // namespace

void CPdfFlateStream::State::Start(CPdfStream2& source) {
    std::memset(window, 0, sizeof(window));
    writeIndex = 0;
    pending = 0;
    produced = 0;
    bitBuffer = 0;
    bitCount = 0;
    started = true;
    end = false;
    inBlock = false;
    lastBlock = false;
    compressed = false;
    storedLeft = 0;
    if (predictor) {
        predictor->Reset();
    }

    // RFC 1950 2.2: CMF and FLG. A bad header leaves the stream empty.
    const int cmf = source.GetChar();
    const int flg = source.GetChar();
    if (cmf < 0 || flg < 0) {
        end = true;  // unexpected end of file in flate stream
    } else if ((cmf & 0x0f) != 8) {
        end = true;  // unknown compression method in flate stream
    } else if ((cmf * 256 + flg) % 31 != 0) {
        end = true;  // bad FCHECK in flate stream
    } else if ((flg & 0x20) != 0) {
        end = true;  // FDICT bit set in flate stream
    }
}

bool CPdfFlateStream::State::NeedBits(CPdfStream2& source, int count) {
    while (bitCount < count) {
        const int c = source.GetChar();
        if (c < 0) {
            return false;
        }
        bitBuffer |= static_cast<uint32_t>(c) << bitCount;
        bitCount += 8;
    }
    return true;
}

bool CPdfFlateStream::State::GetBits(CPdfStream2& source, int count, uint32_t& value) {
    if (!NeedBits(source, count)) {
        return false;
    }
    value = bitBuffer & ((uint32_t{1} << count) - 1);
    bitBuffer >>= count;
    bitCount -= count;
    return true;
}

int CPdfFlateStream::State::DecodeSymbol(CPdfStream2& source, const HuffmanTable& table) {
    if (table.maxBits == 0) {
        return kSymbolInvalid;
    }
    // Near the end of the input fewer bits may remain than the longest code;
    // the missing bits read as 0 and a code longer than what is there fails.
    NeedBits(source, table.maxBits);
    const uint32_t entry = table.entries[bitBuffer & ((uint32_t{1} << table.maxBits) - 1)];
    const int length = static_cast<int>(entry >> 16);
    if (length == 0) {
        return bitCount < table.maxBits ? kSymbolEndOfInput : kSymbolInvalid;
    }
    if (length > bitCount) {
        return kSymbolEndOfInput;
    }
    bitBuffer >>= length;
    bitCount -= length;
    return static_cast<int>(entry & 0xffff);
}

void CPdfFlateStream::State::SetFixedTables() {
    // RFC 1951 3.2.6. All 288 literal/length and 32 distance codes are built,
    // so that symbols 286/287 and 30/31 decode and are then rejected.
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, uint8_t{8});
    std::fill(lengths + 144, lengths + 256, uint8_t{9});
    std::fill(lengths + 256, lengths + 280, uint8_t{7});
    std::fill(lengths + 280, lengths + 288, uint8_t{8});
    BuildTable(lengths, 288, false, litLen);
    std::fill(lengths, lengths + 32, uint8_t{5});
    BuildTable(lengths, 32, false, dist);
}

// RFC 1951 3.2.7. Any inconsistency makes the block (and the stream) end.
bool CPdfFlateStream::State::ReadDynamicTables(CPdfStream2& source) {
    uint32_t hlit = 0;
    uint32_t hdist = 0;
    uint32_t hclen = 0;
    if (!GetBits(source, 5, hlit) || !GetBits(source, 5, hdist) || !GetBits(source, 4, hclen)) {
        return false;
    }
    const int litCount = static_cast<int>(hlit) + 257;
    const int distCount = static_cast<int>(hdist) + 1;
    const int lengthCodes = static_cast<int>(hclen) + 4;
    if (litCount > kMaxLitLenCodes || distCount > kMaxDistCodes) {
        return false;
    }

    uint8_t codeLengthLengths[kCodeLengthCodes] = {};
    for (int i = 0; i < lengthCodes; ++i) {
        uint32_t length = 0;
        if (!GetBits(source, 3, length)) {
            return false;
        }
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    HuffmanTable codeLengthTable;
    if (!BuildTable(codeLengthLengths, kCodeLengthCodes, false, codeLengthTable)) {
        return false;
    }

    // Literal/length and distance code lengths form one sequence, so a repeat
    // may cross from one to the other but never past the end.
    uint8_t lengths[kMaxLitLenCodes + kMaxDistCodes] = {};
    const int total = litCount + distCount;
    int i = 0;
    while (i < total) {
        const int symbol = DecodeSymbol(source, codeLengthTable);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        uint32_t repeat = 0;
        if (symbol == 16) {
            if (i == 0 || !GetBits(source, 2, repeat)) {
                return false;  // nothing to repeat
            }
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!GetBits(source, 3, repeat)) {
                return false;
            }
            repeat += 3;
        } else {
            if (!GetBits(source, 7, repeat)) {
                return false;
            }
            repeat += 11;
        }
        if (static_cast<int>(repeat) > total - i) {
            return false;
        }
        std::fill(lengths + i, lengths + i + repeat, value);
        i += static_cast<int>(repeat);
    }
    if (lengths[kEndOfBlock] == 0) {
        return false;  // the block could never end
    }
    // RFC 1951 3.2.7: "If only one distance code is used, it is encoded using
    // one bit, not zero bits"; no distance code at all is also allowed. A
    // literal/length code holding only end-of-block (an empty block) is
    // accepted the same way, as zlib does.
    return BuildTable(lengths, litCount, true, litLen) &&
           BuildTable(lengths + litCount, distCount, true, dist);
}

bool CPdfFlateStream::State::StartBlock(CPdfStream2& source) {
    uint32_t header = 0;
    if (!GetBits(source, 3, header)) {
        return false;
    }
    lastBlock = (header & 1) != 0;
    switch (header >> 1) {
    case 0: {
        // Stored block: skip to the byte boundary, then LEN and NLEN. A NLEN
        // that is not the complement of LEN is tolerated; LEN is used.
        bitBuffer >>= bitCount & 7;
        bitCount -= bitCount & 7;
        uint32_t length = 0;
        uint32_t complement = 0;
        if (!GetBits(source, 16, length) || !GetBits(source, 16, complement)) {
            return false;
        }
        storedLeft = length;
        compressed = false;
        break;
    }
    case 1:
        SetFixedTables();
        compressed = true;
        break;
    case 2:
        if (!ReadDynamicTables(source)) {
            return false;
        }
        compressed = true;
        break;
    default:
        return false;  // reserved block type 3
    }
    inBlock = true;
    return true;
}

void CPdfFlateStream::State::CopyStored(CPdfStream2& source) {
    // At most one window per refill: everything copied is still in the window
    // when it is handed out.
    const uint32_t count = std::min<uint32_t>(storedLeft, kWindowSize);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!GetBits(source, 8, byte)) {
            end = true;
            return;
        }
        Put(static_cast<unsigned char>(byte));
        --storedLeft;
    }
    if (storedLeft == 0) {
        inBlock = false;
    }
}

void CPdfFlateStream::State::DecodeOne(CPdfStream2& source) {
    const int symbol = DecodeSymbol(source, litLen);
    if (symbol < 0) {
        end = true;
        return;
    }
    if (symbol < kEndOfBlock) {
        Put(static_cast<unsigned char>(symbol));
        return;
    }
    if (symbol == kEndOfBlock) {
        inBlock = false;
        return;
    }
    const int lengthIndex = symbol - kFirstLengthSymbol;
    if (lengthIndex >= 29) {
        end = true;  // symbols 286 and 287 do not occur in valid data
        return;
    }
    uint32_t extra = 0;
    if (!GetBits(source, kLengthExtra[lengthIndex], extra)) {
        end = true;
        return;
    }
    const uint32_t length = kLengthBase[lengthIndex] + extra;

    const int distSymbol = DecodeSymbol(source, dist);
    if (distSymbol < 0 || distSymbol >= 30) {
        end = true;  // includes distance symbols 30 and 31
        return;
    }
    if (!GetBits(source, kDistExtra[distSymbol], extra)) {
        end = true;
        return;
    }
    const uint32_t distance = kDistBase[distSymbol] + extra;
    if (distance > produced) {
        end = true;  // reaches before the start of the output
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        Put(window[(writeIndex - distance) & kWindowMask]);
    }
}

void CPdfFlateStream::State::Refill(CPdfStream2& source) {
    // Every pass consumes input (a block header, a symbol or a stored byte) or
    // sets `end`, so the loop ends with the input at the latest.
    while (pending == 0 && !end) {
        if (!inBlock) {
            if (lastBlock || !StartBlock(source)) {
                end = true;  // the Adler-32 trailer is not checked
            }
        } else if (compressed) {
            DecodeOne(source);
        } else {
            CopyStored(source);
        }
    }
}

CPdfFlateStream::CPdfFlateStream(CPdfStream2* source, int predictor, int columns, int colors,
                                 int bits)
    : CPdfFilterStream(source), m_state(new State) {
    // The filter chain never passes parameters that fail the check; should a
    // caller do so, the rows are left unpredicted rather than mis-sized.
    if (predictor != 1 && IsValidPredictor(predictor, columns, colors, bits)) {
        m_state->predictor = std::make_unique<CPdfPredictor>(predictor, columns, colors, bits);
    }
}

CPdfFlateStream::~CPdfFlateStream() { delete m_state; }

void CPdfFlateStream::Reset() {
    m_source->Reset();
    m_state->Start(*m_source);
}

int CPdfFlateStream::GetRawChar() {
    State& s = *m_state;
    if (!s.started) {
        Reset();
    }
    if (s.pending == 0) {
        s.Refill(*m_source);
        if (s.pending == 0) {
            return -1;
        }
    }
    return s.window[(s.writeIndex - s.pending--) & kWindowMask];
}

int CPdfFlateStream::GetChar() {
    if (!m_state->predictor) {
        return GetRawChar();
    }
    if (!m_state->started) {
        Reset();
    }
    return m_state->predictor->GetChar(*this);
}

int CPdfFlateStream::LookChar() {
    State& s = *m_state;
    if (!s.started) {
        Reset();
    }
    if (s.predictor) {
        return s.predictor->LookChar(*this);
    }
    if (s.pending == 0) {
        s.Refill(*m_source);
        if (s.pending == 0) {
            return -1;
        }
    }
    return s.window[(s.writeIndex - s.pending) & kWindowMask];
}
