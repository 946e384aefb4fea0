// The second layer's own inflater, compared with zlib: generated data of every
// block kind, crafted damaged blocks, truncated and corrupted data, and the
// FlateDecode streams of the real-world corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/file/Stream2.h"
#include "tests/pdf/file/stream_test_util.h"

namespace {

using namespace stream_test;

// Deterministic pseudo-random bytes (xorshift32).
class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    std::string Bytes(size_t count) {
        std::string out(count, '\0');
        for (char& c : out) {
            c = static_cast<char>(Next() & 0xff);
        }
        return out;
    }

private:
    uint32_t m_state;
};

// Text-like data: words from a small vocabulary, so matches of every length
// and distance occur.
std::string Words(size_t count, uint32_t seed) {
    static const char* const kWords[] = {"0 0 m ",     "10 0 l ",           "S\n",  "BT ",
                                         "/F1 12 Tf ", "(Hello) Tj ",       "ET\n", "q ",
                                         "Q\n",        "1 0 0 1 72 720 cm "};
    Random random(seed);
    std::string out;
    while (out.size() < count) {
        out += kWords[random.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
    }
    out.resize(count);
    return out;
}

std::string AllByteValues(int repeats) {
    std::string out;
    for (int r = 0; r < repeats; ++r) {
        for (int b = 0; b < 256; ++b) {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

TEST(FlateStream, DecodesWhatZlibEncodes) {
    Random random(12345);
    const std::string window = random.Bytes(32768);
    struct Case {
        const char* name;
        std::string data;
        int level;
        int strategy;
    };
    const Case kCases[] = {
        {"empty input", "", Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY},
        {"empty input, stored", "", 0, Z_DEFAULT_STRATEGY},
        {"one byte, stored", "x", 0, Z_DEFAULT_STRATEGY},
        {"all byte values, stored", AllByteValues(4), 0, Z_DEFAULT_STRATEGY},
        {"stored blocks larger than the window", random.Bytes(70000), 0, Z_DEFAULT_STRATEGY},
        {"stored block of exactly 65535 bytes", random.Bytes(65535), 0, Z_DEFAULT_STRATEGY},
        {"fixed codes, text", Words(20000, 1), 9, Z_FIXED},
        {"fixed codes, all byte values", AllByteValues(3), 9, Z_FIXED},
        {"dynamic codes, text", Words(100000, 2), 9, Z_DEFAULT_STRATEGY},
        {"dynamic codes, all byte values", AllByteValues(40), 6, Z_DEFAULT_STRATEGY},
        {"Huffman codes only", Words(30000, 3), 9, Z_HUFFMAN_ONLY},
        {"long runs of one byte", std::string(300000, 'x') + "y" + std::string(70000, '\0'), 9,
         Z_DEFAULT_STRATEGY},
        {"run-length matches", std::string(100000, 'a') + Words(5000, 4), 9, Z_RLE},
        {"incompressible data", random.Bytes(100000), 9, Z_DEFAULT_STRATEGY},
        {"32767 bytes", Words(32767, 5), 9, Z_DEFAULT_STRATEGY},
        {"32768 bytes", Words(32768, 6), 9, Z_DEFAULT_STRATEGY},
        {"32769 bytes", Words(32769, 7), 9, Z_DEFAULT_STRATEGY},
        {"65537 bytes", Words(65537, 8), 1, Z_DEFAULT_STRATEGY},
        {"matches reaching back almost a whole window", window + window + window.substr(0, 1000), 9,
         Z_DEFAULT_STRATEGY},
        {"page of repeated drawing operators",
         [] {
             std::string page;
             for (int i = 0; i < 70000; ++i) {
                 page += "0 0 m 10 0 l S\n";
             }
             return page;
         }(),
         9, Z_DEFAULT_STRATEGY},
    };
    for (const Case& c : kCases) {
        const std::string compressed = ZlibCompress(c.data, c.level, c.strategy);
        ASSERT_FALSE(compressed.empty()) << c.name;
        ASSERT_EQ(ZlibInflate(compressed).out, c.data) << c.name;
        const std::string own = InflateOwn(compressed);
        EXPECT_EQ(own.size(), c.data.size()) << c.name;
        EXPECT_TRUE(own == c.data) << c.name;
    }
}

TEST(FlateStream, LookCharPeeksAtTheNextByte) {
    const std::string data = Words(50000, 9);
    const std::string compressed = ZlibCompress(data);
    CPdfFlateStream* flate = new CPdfFlateStream(MakeMemory(compressed), 1, 1, 1, 8);
    flate->Reset();
    std::string out;
    for (;;) {
        const int peeked = flate->LookChar();
        const int c = flate->GetChar();
        ASSERT_EQ(peeked, c) << "at byte " << out.size();
        if (c < 0) {
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    EXPECT_TRUE(out == data);
    // Reset starts the decoding again from the first byte.
    EXPECT_TRUE(Drain(*flate) == data);
    flate->DecRef();
}

// --- Crafted blocks --------------------------------------------------------

// A code-length code that is complete and can express the lengths 0-3 and
// every repeat code: lengths by code-length symbol.
std::vector<int> TestCodeLengthCode() {
    std::vector<int> cl(19, 0);
    cl[0] = 2;
    for (int symbol : {1, 2, 3, 16, 17, 18}) {
        cl[static_cast<size_t>(symbol)] = 3;
    }
    return cl;
}

struct Token {
    char kind;  // 'L' literal/length symbol, 'D' distance symbol, 'X' extra bits
    uint32_t value;
    int bits;  // for 'X'
};

Token Lit(int symbol) { return {'L', static_cast<uint32_t>(symbol), 0}; }
Token Dist(int symbol) { return {'D', static_cast<uint32_t>(symbol), 0}; }
Token Extra(uint32_t value, int bits) { return {'X', value, bits}; }

struct ClSymbol {
    int symbol;
    uint32_t extra;
};

// Code lengths as code-length symbols: runs of 11 or more zeros as code 18,
// everything else one by one.
std::vector<ClSymbol> EncodeLengths(const std::vector<int>& lengths) {
    std::vector<ClSymbol> out;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) {
            ++run;
        }
        if (run >= 11) {
            out.push_back({18, static_cast<uint32_t>(run - 11)});
            i += run;
        } else {
            out.push_back({lengths[i], 0});
            ++i;
        }
    }
    return out;
}

void WriteTokens(BitWriter& w, const std::vector<int>& litLengths,
                 const std::vector<int>& distLengths, const std::vector<Token>& tokens) {
    const std::vector<uint32_t> litCodes = CanonicalCodes(litLengths);
    const std::vector<uint32_t> distCodes = CanonicalCodes(distLengths);
    for (const Token& t : tokens) {
        if (t.kind == 'L') {
            w.PutCode(litCodes[t.value], litLengths[t.value]);
        } else if (t.kind == 'D') {
            w.PutCode(distCodes[t.value], distLengths[t.value]);
        } else {
            w.Put(t.value, t.bits);
        }
    }
}

struct DynamicBlock {
    std::vector<int> litLengths;   // HLIT = its size
    std::vector<int> distLengths;  // HDIST = its size
    std::vector<Token> tokens;
    std::vector<int> codeLengthCode = TestCodeLengthCode();
    // Overrides of the header counts and of the code-length sequence.
    int hlit = 0;
    int hdist = 0;
    std::vector<ClSymbol> sequence;
};

void WriteDynamicBlock(BitWriter& w, bool final, const DynamicBlock& b) {
    static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int hlit = b.hlit != 0 ? b.hlit : static_cast<int>(b.litLengths.size());
    const int hdist = b.hdist != 0 ? b.hdist : static_cast<int>(b.distLengths.size());
    w.Put(final ? 1 : 0, 1);
    w.Put(2, 2);
    w.Put(static_cast<uint32_t>(hlit - 257), 5);
    w.Put(static_cast<uint32_t>(hdist - 1), 5);
    w.Put(19 - 4, 4);
    for (int symbol : kOrder) {
        w.Put(static_cast<uint32_t>(b.codeLengthCode[static_cast<size_t>(symbol)]), 3);
    }
    std::vector<ClSymbol> sequence = b.sequence;
    if (sequence.empty()) {
        std::vector<int> all = b.litLengths;
        all.insert(all.end(), b.distLengths.begin(), b.distLengths.end());
        sequence = EncodeLengths(all);
    }
    const std::vector<uint32_t> clCodes = CanonicalCodes(b.codeLengthCode);
    for (const ClSymbol& s : sequence) {
        const size_t symbol = static_cast<size_t>(s.symbol);
        w.PutCode(clCodes[symbol], b.codeLengthCode[symbol]);
        if (s.symbol == 16) {
            w.Put(s.extra, 2);
        } else if (s.symbol == 17) {
            w.Put(s.extra, 3);
        } else if (s.symbol == 18) {
            w.Put(s.extra, 7);
        }
    }
    WriteTokens(w, b.litLengths, b.distLengths, b.tokens);
}

// Literal/length lengths for 'a' (1 bit), end of block and length 3 (2 bits
// each): the smallest complete code that writes "a" and a short match.
std::vector<int> SmallLitLengths() {
    std::vector<int> lengths(258, 0);
    lengths['a'] = 1;
    lengths[256] = 2;
    lengths[257] = 2;
    return lengths;
}

DynamicBlock AaaaBlock() {
    DynamicBlock b;
    b.litLengths = SmallLitLengths();
    b.distLengths = {1};  // one distance code: one bit (RFC 1951 3.2.7)
    b.tokens = {Lit('a'), Lit(257), Dist(0), Lit(256)};
    return b;
}

std::string Dynamic(const DynamicBlock& b) {
    BitWriter w;
    WriteDynamicBlock(w, true, b);
    return w.Finish();
}

std::vector<int> FixedLitLengths() {
    std::vector<int> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return lengths;
}

void WriteFixedBlock(BitWriter& w, bool final, const std::vector<Token>& tokens) {
    w.Put(final ? 1 : 0, 1);
    w.Put(1, 2);
    WriteTokens(w, FixedLitLengths(), std::vector<int>(32, 5), tokens);
}

void WriteStoredBlock(BitWriter& w, bool final, const std::string& bytes, uint16_t length,
                      uint16_t complement) {
    w.Put(final ? 1 : 0, 1);
    w.Put(0, 2);
    w.AlignToByte();
    w.Put(length, 16);
    w.Put(complement, 16);
    for (char c : bytes) {
        w.PutByte(static_cast<unsigned char>(c));
    }
}

std::string Fixed(const std::vector<Token>& tokens) {
    BitWriter w;
    WriteFixedBlock(w, true, tokens);
    return w.Finish();
}

std::string Stored(const std::string& bytes, uint16_t length, uint16_t complement) {
    BitWriter w;
    WriteStoredBlock(w, true, bytes, length, complement);
    return w.Finish();
}

TEST(FlateStream, CraftedBlocks) {
    struct Case {
        const char* name;
        std::string deflate;     // raw DEFLATE data; the test adds the zlib wrapper
        std::string want;        // output before the stream ends
        bool valid;              // zlib decodes it to `want` as well
        bool noTrailer = false;  // the data ends without the Adler-32
    };
    std::vector<Case> cases;

    cases.push_back(
        {"a single one-bit distance code is allowed", Dynamic(AaaaBlock()), "aaaa", true});
    {
        DynamicBlock b = AaaaBlock();
        b.distLengths.clear();  // no distance code at all: literals only
        b.hdist = 1;
        b.sequence = EncodeLengths(SmallLitLengths());
        b.sequence.push_back({0, 0});
        b.tokens = {Lit('a'), Lit('a'), Lit(256)};
        BitWriter w;
        WriteDynamicBlock(w, true, b);
        cases.push_back({"a block without distance codes holds literals", w.Finish(), "aa", true});
    }
    {
        DynamicBlock b;
        b.litLengths.assign(257, 0);
        b.litLengths[256] = 1;  // one code, one bit: an empty block
        b.distLengths = {0};
        b.tokens = {Lit(256)};
        BitWriter w;
        WriteDynamicBlock(w, false, b);
        WriteFixedBlock(w, true, {Lit('a'), Lit(256)});
        cases.push_back({"a lone one-bit end-of-block code is allowed", w.Finish(), "a", true});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.sequence = EncodeLengths(SmallLitLengths());
        b.sequence.push_back({18, 0});  // 11 zeros where 1 length is left
        cases.push_back(
            {"a repeat past the last code length ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.sequence = {{16, 0}};
        cases.push_back(
            {"repeating the previous length first ends the stream", Dynamic(b), "", false});
    }
    // Blocks that are sound except for the count of codes in the header.
    for (int count : {31, 32}) {
        DynamicBlock b = AaaaBlock();
        b.distLengths.resize(static_cast<size_t>(count), 0);
        cases.push_back(
            {count == 31 ? "31 distance codes end the stream" : "32 distance codes end the stream",
             Dynamic(b), "", false});
    }
    for (int count : {287, 288}) {
        DynamicBlock b = AaaaBlock();
        b.litLengths.resize(static_cast<size_t>(count), 0);
        cases.push_back({count == 287 ? "287 literal/length codes end the stream"
                                      : "288 literal/length codes end the stream",
                         Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.codeLengthCode.assign(19, 0);
        b.codeLengthCode[0] = 1;
        b.codeLengthCode[1] = 1;
        b.codeLengthCode[2] = 1;
        cases.push_back(
            {"an over-subscribed code-length code ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.codeLengthCode[16] = 0;
        b.codeLengthCode[17] = 0;
        cases.push_back({"an incomplete code-length code ends the stream", Dynamic(b), "", false});
    }
    {
        // One 3-bit code too many; the others keep their codes, so a decoder
        // without the check would write "ab".
        DynamicBlock b = AaaaBlock();
        b.litLengths['b'] = 2;
        b.litLengths[257] = 0;
        b.litLengths['c'] = 3;
        b.tokens = {Lit('a'), Lit('b'), Lit(256)};
        cases.push_back(
            {"an over-subscribed literal/length code ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.litLengths[257] = 0;
        b.tokens = {Lit('a'), Lit(256)};
        cases.push_back(
            {"an incomplete literal/length code ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.litLengths[256] = 0;
        b.litLengths['b'] = 2;
        b.tokens = {Lit('a'), Lit('b')};
        cases.push_back({"a code without end of block ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.distLengths = {1, 2};
        b.tokens = {Lit('a'), Lit(256)};
        cases.push_back(
            {"an incomplete distance code of two codes ends the stream", Dynamic(b), "", false});
    }
    {
        DynamicBlock b = AaaaBlock();
        b.distLengths = {1, 1};
        b.tokens = {Lit('a'), Lit(257), Dist(1), Lit(256)};  // distance 2 after one byte
        cases.push_back(
            {"a distance before the first byte ends the stream", Dynamic(b), "a", false});
    }
    cases.push_back({"literal/length symbol 286 ends the stream",
                     Fixed({Lit('a'), Lit(286), Lit('b'), Lit(256)}), "a", false});
    cases.push_back({"literal/length symbol 287 ends the stream",
                     Fixed({Lit('a'), Lit(287), Lit('b'), Lit(256)}), "a", false});
    cases.push_back({"distance symbol 30 ends the stream",
                     Fixed({Lit('a'), Lit(257), Dist(30), Lit(256)}), "a", false});
    cases.push_back({"distance symbol 31 ends the stream",
                     Fixed({Lit('a'), Lit(257), Dist(31), Lit(256)}), "a", false});
    cases.push_back({"a match before any output ends the stream",
                     Fixed({Lit(257), Dist(0), Lit(256)}), "", false});
    cases.push_back({"a fixed block with a match",
                     Fixed({Lit('a'), Lit('b'), Lit(258), Dist(1), Lit(256)}), "ababab", true});
    {
        // Distance symbol 29 with all 13 extra bits set: exactly 32768 back,
        // the oldest byte still in the window; length symbol 285 is 258.
        Random random(99);
        const std::string history = random.Bytes(32768);
        BitWriter w;
        WriteStoredBlock(w, false, history, 32768, static_cast<uint16_t>(~32768u));
        WriteFixedBlock(w, true, {Lit(285), Dist(29), Extra(8191, 13), Lit(256)});
        cases.push_back({"a distance of 32768 copies the oldest window byte", w.Finish(),
                         history + history.substr(0, 258), true});
    }
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(3, 2);
        cases.push_back({"block type 3 ends the stream", w.Finish() + "abc", "", false});
    }
    cases.push_back({"a stored block whose NLEN disagrees is copied with LEN",
                     Stored("abcdef", 3, 0), "abc", false});
    cases.push_back({"a stored block cut short delivers what it holds",
                     Stored("abcd", 10, static_cast<uint16_t>(~10u)), "abcd", false, true});
    {
        BitWriter w;
        WriteFixedBlock(w, false, {Lit(256)});
        WriteStoredBlock(w, true, "xy", 2, static_cast<uint16_t>(~2u));
        cases.push_back({"an empty block before a stored one", w.Finish(), "xy", true});
    }

    for (const Case& c : cases) {
        std::string zlib = WrapZlib(c.deflate, c.want);
        if (c.noTrailer) {
            zlib.resize(zlib.size() - 4);
        }
        const std::string own = InflateOwn(zlib);
        EXPECT_TRUE(own == c.want) << c.name << ": got " << own.size() << " bytes";
        if (c.valid) {
            const ZlibResult reference = ZlibInflate(zlib);
            EXPECT_TRUE(reference.complete) << c.name;
            EXPECT_TRUE(reference.out == c.want) << c.name;
        }
    }
}

TEST(FlateStream, BadHeadersLeaveTheStreamEmpty) {
    const std::string body = Fixed({Lit('a'), Lit(256)});
    struct Case {
        const char* name;
        std::string data;
    };
    const Case kCases[] = {
        {"no input", ""},
        {"one header byte", "\x78"},
        {"compression method 9", std::string("\x79\x18") + body},
        {"header not a multiple of 31", std::string("\x78\x9d") + body},
        {"preset dictionary", std::string("\x78\xbb") + body},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(InflateOwn(c.data), "") << c.name;
    }
    // The same body behind a proper header decodes.
    EXPECT_EQ(InflateOwn(std::string("\x78\x9c") + body), "a");
}

TEST(FlateStream, TruncatedDataEndsWithAPrefix) {
    const std::string data = Words(2500, 11) + Random(5).Bytes(1000);
    for (int level : {0, 1, 9}) {
        const std::string compressed = ZlibCompress(data, level);
        for (size_t cut = 0; cut <= compressed.size(); ++cut) {
            const std::string own = InflateOwn(compressed.substr(0, cut));
            ASSERT_LE(own.size(), data.size()) << "level " << level << " cut " << cut;
            ASSERT_TRUE(data.compare(0, own.size(), own) == 0)
                << "level " << level << " cut " << cut;
        }
        EXPECT_EQ(InflateOwn(compressed).size(), data.size()) << "level " << level;
    }
}

TEST(FlateStream, CorruptedDataEndsWithoutFault) {
    const std::string data = Words(20000, 13);
    const std::string compressed = ZlibCompress(data, 9);
    const std::string fixed = ZlibCompress(data, 9, Z_FIXED);
    Random random(77);
    for (const std::string* original : {&compressed, &fixed}) {
        for (int round = 0; round < 400; ++round) {
            std::string damaged = *original;
            const int flips = 1 + static_cast<int>(random.Next() % 4);
            for (int f = 0; f < flips; ++f) {
                const size_t at = 2 + random.Next() % (damaged.size() - 2);
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random.Next() % 8)));
            }
            // Each input bit yields at most 258 bytes, so a stream that does
            // not end shows up as output of the whole limit.
            const size_t limit = damaged.size() * 8 * 258 + 1;
            EXPECT_LT(InflateOwn(damaged, 1, 1, 1, 8, limit).size(), limit) << "round " << round;
        }
    }
}

// --- The corpus ------------------------------------------------------------

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Stream data of every object whose dictionary names FlateDecode and no other
// filter, found by a plain byte scan (dictionary = bytes from "obj" to
// "stream"; data = bytes from the line end after "stream" to "endstream").
std::vector<std::string> FlateStreamsOf(const std::string& file) {
    static const char* const kOtherFilters[] = {"/ASCII85Decode",
                                                "/ASCIIHexDecode",
                                                "/LZWDecode",
                                                "/RunLengthDecode",
                                                "/DCTDecode",
                                                "/CCITTFaxDecode",
                                                "/JBIG2Decode",
                                                "/JPXDecode",
                                                "/Crypt",
                                                "/A85",
                                                "/AHx",
                                                "/LZW",
                                                "/RL",
                                                "/DCT"};
    std::vector<std::string> streams;
    for (size_t pos = file.find("stream"); pos != std::string::npos;
         pos = file.find("stream", pos + 6)) {
        if (pos >= 3 && file.compare(pos - 3, 3, "end") == 0) {
            continue;
        }
        size_t start = pos + 6;
        if (start < file.size() && file[start] == '\r') {
            ++start;
        }
        if (start >= file.size() || file[start] != '\n') {
            continue;
        }
        ++start;
        const size_t obj = file.rfind("obj", pos);
        const size_t end = file.find("endstream", start);
        if (obj == std::string::npos || end == std::string::npos || pos - obj > 4096) {
            continue;
        }
        const std::string dict = file.substr(obj, pos - obj);
        if (dict.find("/FlateDecode") == std::string::npos) {
            continue;
        }
        bool other = false;
        for (const char* filter : kOtherFilters) {
            other = other || dict.find(filter) != std::string::npos;
        }
        if (!other) {
            streams.push_back(file.substr(start, end - start));
        }
    }
    return streams;
}

TEST(FlateStream, DecodesTheCorpusStreamsLikeZlib) {
    const std::filesystem::path root = std::filesystem::path(KESTROVA_SHARED_DIR) / "corpus/real";
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        GTEST_SKIP() << "no corpus at " << root;
    }
    std::vector<std::filesystem::path> files;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".pdf") {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    size_t compared = 0;
    for (const auto& path : files) {
        std::string file;
        ASSERT_TRUE(ReadWholeFile(path, file)) << path;
        for (const std::string& data : FlateStreamsOf(file)) {
            const ZlibResult reference = ZlibInflate(data);
            if (!reference.complete) {
                continue;  // encrypted or damaged: zlib has no answer to compare with
            }
            const std::string own = InflateOwn(data);
            EXPECT_TRUE(own == reference.out)
                << path << ": " << own.size() << " bytes, zlib " << reference.out.size();
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
    std::printf("compared %zu corpus streams\n", compared);
}

}  // namespace
