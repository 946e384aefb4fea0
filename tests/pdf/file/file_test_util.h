// Helpers for the file-layer tests: opening a PDF held in a string, the
// error text of a failed open, fixtures from tests/data, and draining streams.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "pdf/file/PdfFile.h"
#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/Object2.h"
#include "pdf/objects/Parser2.h"
#include "pdf/objects/PdfExcpt.h"

namespace pdf_test {

inline bool OpenText(CPdfFile& file, const std::string& text, const char* owner = nullptr,
                     const char* user = nullptr) {
    return file.Open(reinterpret_cast<const unsigned char*>(text.data()), text.size(), owner,
                     user);
}

// "location : message" of the exception an open raises, "opened" or "refused".
inline std::string OpenError(const std::string& text) {
    CPdfFile file;
    try {
        return OpenText(file, text) ? "opened" : "refused";
    } catch (const PdfExcpt& e) {
        return e.Describe();
    }
}

inline std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte a stream value delivers after a Reset.
inline std::string Drain(const CPdfObject2& stream) {
    std::string out;
    if (!stream.IsStream()) {
        return out;
    }
    CPdfStream2* s = stream.GetStream();
    s->Reset();
    for (int c = s->GetChar(); c >= 0; c = s->GetChar()) {
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A value parsed from text without a fetcher (references stay references).
// Not for streams: their data would borrow `text`.
inline CPdfObject2 ParseValue(const std::string& text) {
    CPdfLexer lexer(new CPdfMemoryStream(reinterpret_cast<const unsigned char*>(text.data()), 0,
                                         static_cast<int64_t>(text.size()), false,
                                         CPdfObject2()));
    CPdfParser2 parser(nullptr, &lexer);
    return parser.NextObject();
}

}  // namespace pdf_test
