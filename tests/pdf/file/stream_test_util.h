// Helpers shared by the stream tests: zlib as the reference codec, a DEFLATE
// bit writer for crafted blocks, and a reader that drains a second-layer stream.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Object2.h"

namespace stream_test {

// zlib-wrapped DEFLATE data of `data` made by zlib itself.
inline std::string ZlibCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION,
                                int strategy = Z_DEFAULT_STRATEGY) {
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, strategy) != Z_OK) {
        return {};
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    const int ret = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return ret == Z_STREAM_END ? out : std::string();
}

// What zlib makes of `data`: the output, and whether the data ended properly
// (Z_STREAM_END, Adler-32 included).
struct ZlibResult {
    std::string out;
    bool complete = false;
};

inline ZlibResult ZlibInflate(const std::string& data, size_t maxOut = size_t{64} << 20) {
    ZlibResult result;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return result;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    unsigned char chunk[16384];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        result.out.append(reinterpret_cast<char*>(chunk), sizeof(chunk) - zs.avail_out);
        if (ret == Z_STREAM_END) {
            result.complete = true;
            break;
        }
        if ((ret != Z_OK && ret != Z_BUF_ERROR) || result.out.size() > maxOut ||
            (zs.avail_out != 0 && zs.avail_in == 0)) {
            break;
        }
    }
    inflateEnd(&zs);
    return result;
}

inline CPdfObject2 MakeDictValue(std::vector<std::pair<std::string, CPdfObject2>> entries) {
    auto dict = std::make_unique<CPdfDictionary2>(nullptr);
    for (auto& entry : entries) {
        dict->Add(entry.first, std::move(entry.second));
    }
    return CPdfObject2::MakeDict(std::move(dict));
}

inline CPdfObject2 MakeArrayValue(std::vector<CPdfObject2> items) {
    auto array = std::make_unique<CPdfArray2>(nullptr);
    for (auto& item : items) {
        array->Add(std::move(item));
    }
    return CPdfObject2::MakeArray(std::move(array));
}

// A memory stream over `bytes` (which must outlive it), one reference.
inline CPdfStream2* MakeMemory(const std::string& bytes) {
    return new CPdfMemoryStream(reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                                static_cast<int64_t>(bytes.size()), false, CPdfObject2());
}

// Everything a stream yields after Reset, at most `limit` bytes (a stream that
// never ends shows up as output of exactly the limit).
inline std::string Drain(CPdfStream2& stream, size_t limit = size_t{64} << 20) {
    std::string out;
    stream.Reset();
    for (int c = stream.GetChar(); c >= 0 && out.size() < limit; c = stream.GetChar()) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Decodes `compressed` with the engine's own inflater (and predictor).
inline std::string InflateOwn(const std::string& compressed, int predictor = 1, int columns = 1,
                              int colors = 1, int bits = 8, size_t limit = size_t{64} << 20) {
    CPdfFlateStream* flate =
        new CPdfFlateStream(MakeMemory(compressed), predictor, columns, colors, bits);
    std::string out = Drain(*flate, limit);
    flate->DecRef();
    return out;
}

// Writes DEFLATE bit fields (RFC 1951 3.1.1): values least significant bit
// first, Huffman codes most significant bit first.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            PutBit((value >> i) & 1);
        }
    }
    void PutCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            PutBit((code >> i) & 1);
        }
    }
    void AlignToByte() {
        while (m_bits != 0) {
            PutBit(0);
        }
    }
    void PutByte(unsigned char byte) {
        AlignToByte();
        m_out.push_back(static_cast<char>(byte));
    }
    std::string Finish() {
        AlignToByte();
        return m_out;
    }

private:
    void PutBit(uint32_t bit) {
        if (m_bits == 0) {
            m_out.push_back('\0');
        }
        m_out.back() =
            static_cast<char>(static_cast<unsigned char>(m_out.back()) | (bit << m_bits));
        m_bits = (m_bits + 1) & 7;
    }

    std::string m_out;
    int m_bits = 0;
};

// Canonical Huffman codes for the given lengths (RFC 1951 3.2.2), for
// building test blocks; over-subscribed sets just get overlapping codes.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    int counts[16] = {};
    for (int length : lengths) {
        ++counts[length];
    }
    counts[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + static_cast<uint32_t>(counts[bits - 1])) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] != 0) {
            codes[i] = next[lengths[i]]++;
        }
    }
    return codes;
}

// The zlib wrapper (RFC 1950) around raw DEFLATE data: CMF 0x78, FLG 0x9c and
// the Adler-32 of `plain` at the end.
inline std::string WrapZlib(const std::string& deflate, const std::string& plain) {
    const uLong adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(plain.data()),
                static_cast<uInt>(plain.size()));
    std::string out = "\x78\x9c" + deflate;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((adler >> shift) & 0xff));
    }
    return out;
}

}  // namespace stream_test
