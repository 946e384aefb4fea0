// Helpers for the stream-parser tests: memory streams over exact-size heap
// copies (so that AddressSanitizer sees a read one byte past the input), a
// one-line description of a value, and a fetcher backed by a map.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Object2.h"
#include "pdf/objects/PdfObjects.h"

namespace object2_test {

// Holds the bytes of a COwningMemoryStream; a base class so that it is built
// before the stream that reads them.
struct CBytesHolder {
    explicit CBytesHolder(const std::string& bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    std::vector<unsigned char> m_bytes;  // exactly the input's size
};

class COwningMemoryStream : private CBytesHolder, public CPdfMemoryStream {
public:
    explicit COwningMemoryStream(const std::string& bytes)
        : CBytesHolder(bytes),
          CPdfMemoryStream(m_bytes.data(), 0, static_cast<int64_t>(m_bytes.size()), false,
                           CPdfObject2()) {}
};

// A new memory stream over a copy of `bytes`; the caller holds its reference.
inline CPdfStream2* NewMemoryStream(const std::string& bytes) {
    return new COwningMemoryStream(bytes);
}

// Bytes with non-printable ones as \xNN.
inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// "int:3", "real:1.5", "str:ab", "hex:4 1", "name:A", "cmd:[", "bool:true",
// "null", "ref:1,0", "[int:1 int:2]", "<</A int:1>>", "stream", "error", "eof".
inline std::string Describe(const CPdfObject2& v) {
    char buf[64];
    switch (v.GetKind()) {
    case kObj2Bool:
        return v.GetBool() ? "bool:true" : "bool:false";
    case kObj2Int:
        return "int:" + std::to_string(v.GetInt());
    case kObj2Real:
        std::snprintf(buf, sizeof buf, "real:%g", v.GetReal());
        return buf;
    case kObj2String:
        return "str:" + Printable(v.GetText());
    case kObj2StringObject: {
        const CPdfString* s = v.GetStringObject();
        return "hex:" + Printable(std::string(reinterpret_cast<const char*>(s->GetData()),
                                              static_cast<size_t>(s->GetLength())));
    }
    case kObj2Name:
        return "name:" + Printable(v.GetText());
    case kObj2Null:
        return "null";
    case kObj2Array: {
        std::string out = "[";
        for (int i = 0; i < v.GetArray()->GetCount(); ++i) {
            out += (i ? " " : "") + Describe(v.GetArray()->At(i));
        }
        return out + "]";
    }
    case kObj2Dict: {
        std::string out = "<<";
        for (int i = 0; i < v.GetDict()->GetCount(); ++i) {
            out += (i ? " /" : "/") + Printable(v.GetDict()->KeyAt(i)) + " " +
                   Describe(v.GetDict()->ValueAt(i));
        }
        return out + ">>";
    }
    case kObj2Stream:
        return "stream";
    case kObj2Ref:
        return "ref:" + std::to_string(v.GetRefNum()) + "," + std::to_string(v.GetRefGen());
    case kObj2Cmd:
        return "cmd:" + Printable(v.GetText());
    case kObj2Error:
        return "error";
    case kObj2EOF:
        return "eof";
    case kObj2None:
        return "none";
    }
    return "?";
}

// Every byte a stream yields from its current position (bounded).
inline std::string ReadAll(CPdfStream2* stream, size_t limit = 1u << 20) {
    std::string out;
    for (int c; out.size() < limit && (c = stream->GetChar()) >= 0;) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

class CFakeFetcher : public IPdfFetcher {
public:
    void Put(int num, int gen, CPdfObject2 value) { m_objects[{num, gen}] = std::move(value); }
    CPdfObject2 Fetch(int objNum, int genNum) override {
        ++calls;
        auto it = m_objects.find({objNum, genNum});
        return it == m_objects.end() ? CPdfObject2::MakeNull() : it->second;
    }
    int calls = 0;

private:
    std::map<std::pair<int, int>, CPdfObject2> m_objects;
};

}  // namespace object2_test
