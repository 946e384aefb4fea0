// Builds small PDF files as strings for the file-layer tests: objects with
// recorded offsets, classic cross-reference sections, cross-reference streams
// and object streams, so that a test shows its fault in a few lines.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pdf_test {

// zlib-wrapped DEFLATE of `data`.
inline std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

// "<<dict /Length n>>stream\n<data>\nendstream" for an object body.
inline std::string Stream(const std::string& dict, const std::string& data) {
    return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>stream\n" + data +
           "\nendstream";
}

// The body of an object stream holding `members` (number, text) in order.
inline std::string ObjStm(const std::vector<std::pair<int, std::string>>& members,
                          bool compress = true, const std::string& extra = "") {
    std::string header;
    std::string objects;
    for (const auto& m : members) {
        header += std::to_string(m.first) + " " + std::to_string(objects.size()) + " ";
        objects += m.second + " ";
    }
    const std::string data = header + objects;
    const std::string dict = "/Type/ObjStm/N " + std::to_string(members.size()) + "/First " +
                             std::to_string(header.size()) + extra;
    return compress ? Stream(dict + "/Filter/FlateDecode", Deflate(data)) : Stream(dict, data);
}

struct CEntry {
    int type;  // 1 in use, 2 compressed
    int64_t field2;
    int field3;
};

class CPdfBuilder {
public:
    explicit CPdfBuilder(std::string header = "%PDF-1.4\n") : m_text(std::move(header)) {}

    // "num gen obj\n<body>\nendobj\n" at the current offset.
    void Obj(int num, const std::string& body, int gen = 0) {
        m_pending[num] = CEntry{1, Offset(), gen};
        m_text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    }
    // An entry for an object inside object stream `stmNum` at `index`.
    void Compressed(int num, int stmNum, int index) { m_pending[num] = CEntry{2, stmNum, index}; }
    void Raw(const std::string& bytes) { m_text += bytes; }
    int64_t Offset() const { return static_cast<int64_t>(m_text.size()); }
    const std::string& Text() const { return m_text; }

    // A classic section with the objects added since the last section (and
    // the free head 0 in the first). Returns its offset.
    int64_t Table(const std::string& trailer, const std::string& eol = "\r\n") {
        const int64_t at = Offset();
        if (m_sections == 0) {
            m_pending.emplace(0, CEntry{0, 0, 65535});
        }
        m_text += "xref\n";
        for (const auto& run : Runs()) {
            m_text += std::to_string(run.first) + " " + std::to_string(run.second) + "\n";
            for (int n = run.first; n < run.first + run.second; ++n) {
                const CEntry& e = m_pending.at(n);
                char line[32];
                std::snprintf(line, sizeof line, "%010lld %05d %c", static_cast<long long>(e.field2),
                              e.field3, e.type == 0 ? 'f' : 'n');
                m_text += line + eol;
            }
        }
        m_text += "trailer\n<<" + trailer + ">>\n";
        Done();
        return at;
    }

    // A cross-reference stream object `num` with W [1 4 2] (or `w`), covering
    // the objects since the last section and itself. `dict` adds entries
    // (/Root, /Prev, ...); /Size, /W and /Index are written unless given in
    // `dict` already (/Index also not when the entries run from 0 without a gap).
    int64_t XRefStream(int num, const std::string& dict, bool compress = true,
                       const int w[3] = nullptr) {
        static const int kDefault[3] = {1, 4, 2};
        if (w == nullptr) {
            w = kDefault;
        }
        const int64_t at = Offset();
        m_pending[num] = CEntry{1, at, 0};
        if (m_sections == 0) {
            m_pending.emplace(0, CEntry{0, 0, 65535});
        }
        std::string data;
        std::string index;
        for (const auto& run : Runs()) {
            index += std::to_string(run.first) + " " + std::to_string(run.second) + " ";
            for (int n = run.first; n < run.first + run.second; ++n) {
                const CEntry& e = m_pending.at(n);
                const int64_t fields[3] = {e.type, e.field2, e.field3};
                for (int f = 0; f < 3; ++f) {
                    for (int b = w[f] - 1; b >= 0; --b) {
                        data.push_back(static_cast<char>((fields[f] >> (8 * b)) & 0xFF));
                    }
                }
            }
        }
        std::string full = dict;
        if (full.find("/Size") == std::string::npos) {
            full += " /Size " + std::to_string(m_pending.rbegin()->first + 1);
        }
        if (full.find("/W") == std::string::npos) {
            full += " /W [" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                    std::to_string(w[2]) + "]";
        }
        const bool fromZero = Runs().size() == 1 && Runs()[0].first == 0;
        if (full.find("/Index") == std::string::npos && !fromZero) {
            full += " /Index [" + index + "]";
        }
        full = "/Type/XRef " + full;
        const std::string body =
            compress ? Stream(full + "/Filter/FlateDecode", Deflate(data)) : Stream(full, data);
        m_text += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
        Done();
        return at;
    }

    // The file: the text so far, then "startxref", the offset and "%%EOF".
    std::string Finish(int64_t startxref) const {
        return m_text + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    }

private:
    // Runs of consecutive object numbers among the pending entries.
    std::vector<std::pair<int, int>> Runs() const {
        std::vector<std::pair<int, int>> runs;
        for (const auto& p : m_pending) {
            if (!runs.empty() && runs.back().first + runs.back().second == p.first) {
                ++runs.back().second;
            } else {
                runs.emplace_back(p.first, 1);
            }
        }
        return runs;
    }
    void Done() {
        m_pending.clear();
        ++m_sections;
    }

    std::string m_text;
    std::map<int, CEntry> m_pending;
    int m_sections = 0;
};

// The smallest readable document: catalog 1, pages 2, page 3; returns the
// builder with those objects added.
inline CPdfBuilder MinimalDocument(std::string header = "%PDF-1.4\n") {
    CPdfBuilder b(std::move(header));
    b.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    b.Obj(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    b.Obj(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>");
    return b;
}

}  // namespace pdf_test
