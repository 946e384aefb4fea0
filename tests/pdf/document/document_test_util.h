// Small PDF files built as strings for the document tests, and a checker of
// written files.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/document/PdfDocument.h"
#include "pdf/file/SecurityHandler.h"
#include "pdf/objects/PdfLookup.h"

namespace doctest {

// A PDF with a classic cross-reference table. Objects are written in the
// order given; offsets count from the start of the file (junk included,
// which is right when the junk hides the header from the header search).
class CFixture {
public:
    CFixture& Junk(std::string bytes) {
        m_junk = std::move(bytes);
        return *this;
    }
    CFixture& Header(std::string header) {
        m_header = std::move(header);
        return *this;
    }
    CFixture& Object(int num, std::string body, int gen = 0) {
        m_objects.push_back({num, gen, std::move(body)});
        return *this;
    }
    // Entries of the trailer dictionary besides /Size.
    CFixture& Trailer(std::string entries) {
        m_trailer = std::move(entries);
        return *this;
    }

    std::string Build() const {
        std::string out = m_junk + m_header;
        const size_t base = m_junk.size();
        std::map<int, std::pair<size_t, int>> offsets;
        int max = 0;
        for (const auto& o : m_objects) {
            offsets[o.num] = {out.size() - (m_offsetsFromHeader ? base : 0), o.gen};
            out += std::to_string(o.num) + " " + std::to_string(o.gen) + " obj\n" + o.body +
                   "\nendobj\n";
            max = std::max(max, o.num);
        }
        const size_t xref = out.size() - (m_offsetsFromHeader ? base : 0);
        out += "xref\n0 " + std::to_string(max + 1) + "\n0000000000 65535 f \n";
        for (int n = 1; n <= max; ++n) {
            char line[32];
            const auto it = offsets.find(n);
            if (it == offsets.end()) {
                std::snprintf(line, sizeof line, "%010d %05d f \n", 0, 0);
            } else {
                std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second.first,
                              it->second.second);
            }
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(max + 1) + " " + m_trailer +
               " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

    // Offsets count from the header's "%" (the header search finds it).
    CFixture& OffsetsFromHeader() {
        m_offsetsFromHeader = true;
        return *this;
    }

private:
    struct Obj {
        int num;
        int gen;
        std::string body;
    };
    std::string m_junk;
    std::string m_header = "%PDF-1.4\n";
    std::vector<Obj> m_objects;
    std::string m_trailer;
    bool m_offsetsFromHeader = false;
};

// Catalog 1, pages 2, one page 3 with content 4; Info 5.
inline CFixture OnePage(const std::string& content = "BT /F1 12 Tf (Hello) Tj ET") {
    CFixture f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
        .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                       "\nendstream")
        .Object(5, "<< /Producer (Fixture) >>")
        .Trailer("/Root 1 0 R /Info 5 0 R");
    return f;
}

inline std::string Hex(const std::string& bytes) { return "<" + BytesToHex(bytes) + ">"; }

// A revision 3 RC4 file (owner "o", user "u") whose objects hold no strings
// or streams, so it reads the same encrypted or not: it exercises the
// password handling alone. `directEncrypt` decides where the encryption
// dictionary goes (object 9 or direct in the trailer).
inline std::string EncryptedFixture(const std::string& owner, const std::string& user,
                                    bool directEncrypt, const std::string& filter = "Standard") {
    const std::string id = "0123456789abcdef";
    const int p = -4;
    const CPdfEncryptValues values = ComputeEncryptValues(owner, user, p, 3, 128, id);
    const std::string dict = "<< /Filter /" + filter + " /V 2 /R 3 /Length 128 /P -4 /O " +
                             Hex(values.o) + " /U " + Hex(values.u) + " >>";
    CFixture f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    std::string trailer = "/Root 1 0 R /ID [" + Hex(id) + Hex(id) + "] /Encrypt ";
    if (directEncrypt) {
        trailer += dict;
    } else {
        f.Object(9, dict);
        trailer += "9 0 R";
    }
    f.Trailer(trailer);
    return f.Build();
}

// Answers every password request with the same password and records the
// progress reports; `stopAt` (phase prefix and percentage) cancels.
class CRecordingCallback : public IPdfDocumentCallback {
public:
    explicit CRecordingCallback(std::string password = "", bool give = true)
        : m_password(std::move(password)), m_give(give) {}

    bool OnProgress(const char* phase, int percent) override {
        m_progress.emplace_back(phase, percent);
        return !(m_stopPhase == phase && percent >= m_stopPercent);
    }
    bool OnPasswordRequest(CPdfDocument*, std::string& password) override {
        ++m_passwordRequests;
        password = m_password;
        return m_give;
    }

    void StopAt(std::string phase, int percent) {
        m_stopPhase = std::move(phase);
        m_stopPercent = percent;
    }

    std::string m_password;
    bool m_give;
    int m_passwordRequests = 0;
    std::vector<std::pair<std::string, int>> m_progress;
    std::string m_stopPhase;
    int m_stopPercent = 0;
};

inline void LoadString(CPdfDocument& doc, const std::string& bytes) {
    doc.Load(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Runs `f` and returns the PdfExcpt it throws as "location : message"; empty
// when it throws nothing.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const PdfExcpt& e) {
        return e.Describe();
    }
    return std::string();
}

inline std::string SaveToString(CPdfDocument& doc) {
    int size = 0;
    try {
        doc.SaveToBuffer(nullptr, size);
    } catch (const PdfSmallBfrExcpt& e) {
        size = e.GetRequiredSize();
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(size));
    doc.SaveToBuffer(buffer.data(), size);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
}

// Checks a file the writer produced against the rules every output must
// keep: "%PDF-" header, every table entry pointing at "n g obj", /Size one
// above the largest number, every reference naming a written object, every
// stream's /Length equal to its data, /Encrypt naming an unencrypted
// dictionary with 32-byte /O and /U exactly when `encrypted`.
inline void CollectRefs(const IPdfObject* object, std::vector<std::pair<int, int>>& refs) {
    if (object == nullptr) {
        return;
    }
    if (const auto* ref = dynamic_cast<const CPdfIndirectRef*>(object)) {
        refs.emplace_back(ref->GetObjNum(), ref->GetGenNum());
    } else if (const auto* array = dynamic_cast<const CPdfArray*>(object)) {
        for (int i = 0; i < array->GetCount(); ++i) {
            CollectRefs(array->GetAt(i), refs);
        }
    } else if (const auto* dict = dynamic_cast<const CPdfDictionary*>(object)) {
        for (const auto& entry : dict->GetMap()) {
            CollectRefs(entry.second, refs);
        }
    } else if (const auto* stream = dynamic_cast<const CPdfStream*>(object)) {
        CollectRefs(&stream->GetDictionary(), refs);
    }
}

inline void ExpectValidOutput(const std::string& file, bool encrypted) {
    ASSERT_EQ(file.compare(0, 5, "%PDF-"), 0) << "header";
    const size_t startxref = file.rfind("startxref\r\n");
    ASSERT_NE(startxref, std::string::npos);
    const size_t xref = std::stoul(file.substr(startxref + 11));
    ASSERT_EQ(file.compare(xref, 8, "xref\r\n0 "), 0) << "startxref points at the table";
    const size_t countStart = xref + 8;
    const size_t countEnd = file.find("\r\n", countStart);
    const int count = std::stoi(file.substr(countStart, countEnd - countStart));
    size_t line = countEnd + 2;
    ASSERT_EQ(file.compare(line, 20, "0000000000 65535 f\r\n"), 0);
    struct Entry {
        size_t offset;
        int gen;
        bool used;
    };
    std::vector<Entry> entries(static_cast<size_t>(count));
    std::vector<size_t> starts;
    for (int n = 1; n < count; ++n) {
        line += 20;
        const std::string text = file.substr(line, 20);
        ASSERT_EQ(text.size(), 20u);
        ASSERT_EQ(text.substr(18), "\r\n") << "entry " << n;
        entries[static_cast<size_t>(n)] = {std::stoul(text.substr(0, 10)),
                                           std::stoi(text.substr(11, 5)), text[17] == 'n'};
        if (text[17] == 'n') {
            starts.push_back(entries[static_cast<size_t>(n)].offset);
        }
    }
    ASSERT_GT(count, 1);
    EXPECT_TRUE(entries[static_cast<size_t>(count - 1)].used)
        << "/Size is one above the largest number";
    starts.push_back(xref);
    std::sort(starts.begin(), starts.end());

    const size_t trailerPos = file.find("trailer\r\n", line);
    ASSERT_NE(trailerPos, std::string::npos);
    size_t used = 0;
    std::unique_ptr<CPdfDictionary> trailer(CPdfDictionary::ParseFromBuf(
        reinterpret_cast<const unsigned char*>(file.data()) + trailerPos + 9,
        file.size() - trailerPos - 9, used));
    int size = 0;
    ASSERT_TRUE(LookupInt(*trailer, "Size", &size));
    EXPECT_EQ(size, count);

    std::vector<std::pair<int, int>> refs;
    CollectRefs(trailer.get(), refs);
    for (int n = 1; n < count; ++n) {
        const Entry& e = entries[static_cast<size_t>(n)];
        if (!e.used) {
            continue;
        }
        const std::string head = std::to_string(n) + " " + std::to_string(e.gen) + " obj\r\n";
        ASSERT_EQ(file.compare(e.offset, head.size(), head), 0) << "entry " << n;
        const size_t end = *std::upper_bound(starts.begin(), starts.end(), e.offset);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.data()) + e.offset;
        std::unique_ptr<CPdfIndirect> object(
            CPdfIndirect::ParseFromBuf(n, e.gen, bytes, end - e.offset, used));
        const std::string body(reinterpret_cast<const char*>(object->GetBody()),
                               object->GetBodyLength());
        object->InternalParse();
        CollectRefs(object->GetDirect(), refs);
        if (dynamic_cast<const CPdfStream*>(object->GetDirect()) != nullptr) {
            // The /Length written, read from the text before parsing set it.
            std::unique_ptr<CPdfDictionary> dict(CPdfDictionary::ParseFromBuf(
                reinterpret_cast<const unsigned char*>(body.data()) + 2, body.size() - 2, used));
            int length = -1;
            EXPECT_TRUE(LookupInt(*dict, "Length", &length)) << "direct /Length in " << n;
            const size_t dataStart = body.find("stream\r\n") + 8;
            const size_t dataEnd = body.rfind("\r\nendstream");
            EXPECT_EQ(static_cast<size_t>(length), dataEnd - dataStart) << "/Length of " << n;
        }
    }
    for (const auto& ref : refs) {
        ASSERT_TRUE(ref.first > 0 && ref.first < count) << "reference " << ref.first;
        const Entry& e = entries[static_cast<size_t>(ref.first)];
        EXPECT_TRUE(e.used && e.gen == ref.second)
            << "reference " << ref.first << " " << ref.second << " resolves";
    }
    const auto* encrypt = LookupDirect<CPdfIndirectRef>(*trailer, "Encrypt");
    EXPECT_EQ(encrypt != nullptr, encrypted) << "/Encrypt exactly when encrypted";
    if (encrypt != nullptr) {
        const Entry& e = entries[static_cast<size_t>(encrypt->GetObjNum())];
        const size_t end = *std::upper_bound(starts.begin(), starts.end(), e.offset);
        std::unique_ptr<CPdfIndirect> object(CPdfIndirect::ParseFromBuf(
            encrypt->GetObjNum(), e.gen,
            reinterpret_cast<const unsigned char*>(file.data()) + e.offset, end - e.offset, used));
        object->InternalParse();
        const auto* dict = dynamic_cast<const CPdfDictionary*>(object->GetDirect());
        ASSERT_NE(dict, nullptr);
        std::string o, u;
        EXPECT_TRUE(LookupStringBytes(*dict, "O", &o) && o.size() == 32);
        EXPECT_TRUE(LookupStringBytes(*dict, "U", &u) && u.size() == 32);
    }
}

}  // namespace doctest
