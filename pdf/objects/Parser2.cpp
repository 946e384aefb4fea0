#include "pdf/objects/Parser2.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pdf/file/DecryptStream.h"
#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/PdfObjects.h"

namespace {

constexpr const char* kNextObject = "CPdfParser2::NextObject";

// Enters one nesting level; false at the cap. Here the cap ends the value
// with the error value rather than an exception, like every other damage the
// stream parser meets; the enclosing containers then end the same way.
bool EnterLevel(std::optional<CNestingGuard>& guard) {
    try {
        guard.emplace(kNextObject);
    } catch (const PdfExcpt&) {
        return false;
    }
    return true;
}

bool EndsContainer(const CPdfObject2& value) { return value.IsEOF() || value.IsError(); }

}  // namespace

CPdfParser2::CPdfParser2(IPdfFetcher* xref, CPdfLexer* lexer) : m_xref(xref), m_lexer(lexer) {
    m_buf1 = m_lexer->GetObj();
    m_buf2 = m_lexer->GetObj();
}

// The error token belongs to the container it ended; the end of input stays.
CPdfObject2 CPdfParser2::EndWithError() {
    if (m_buf1.IsError()) {
        Shift();
    }
    return CPdfObject2::MakeError();
}

void CPdfParser2::Shift() {
    m_buf1 = std::move(m_buf2);
    m_buf2 = m_lexer->GetObj();
}

CPdfObject2 CPdfParser2::NextObject(const unsigned char* fileKey, int algorithm, int keyLength,
                                    int objNum, int genNum) {
    const DecryptParams params{fileKey, algorithm, keyLength, objNum, genNum};
    return ParseValue(params);
}

CPdfObject2 CPdfParser2::ParseValue(const DecryptParams& params) {
    if (m_buf1.IsCmd("[")) {
        return ParseArray(params);
    }
    if (m_buf1.IsCmd("<<")) {
        return ParseDictionary(params);
    }
    if (m_buf1.IsInt()) {
        // "n g R" (ISO 32000-1 7.3.10).
        const int num = m_buf1.GetInt();
        Shift();
        if (m_buf1.IsInt() && m_buf2.IsCmd("R")) {
            CPdfObject2 ref = CPdfObject2::MakeRef(num, m_buf1.GetInt());
            Shift();
            Shift();
            return ref;
        }
        return CPdfObject2::MakeInt(num);
    }
    if (m_buf1.IsString() && params.fileKey != nullptr) {
        // A hex string is decrypted from its bytes, not from its digits.
        const std::string bytes = m_buf1.GetStringBytes();
        Shift();
        return CPdfObject2::MakeString(DecryptBytes(
            params.fileKey, params.keyLength, params.algorithm, params.objNum, params.genNum,
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
    CPdfObject2 value = std::move(m_buf1);
    Shift();
    return value;
}

CPdfObject2 CPdfParser2::ParseArray(const DecryptParams& params) {
    std::optional<CNestingGuard> level;
    Shift();  // "["
    if (!EnterLevel(level)) {
        return CPdfObject2::MakeError();
    }
    auto array = std::make_unique<CPdfArray2>(m_xref);
    for (;;) {
        if (m_buf1.IsCmd("]")) {
            Shift();
            return CPdfObject2::MakeArray(std::move(array));
        }
        // A truncated array ends here instead of waiting for "]" forever.
        if (EndsContainer(m_buf1)) {
            return EndWithError();
        }
        CPdfObject2 item = ParseValue(params);
        if (EndsContainer(item)) {
            return CPdfObject2::MakeError();
        }
        array->Add(std::move(item));
    }
}

CPdfObject2 CPdfParser2::ParseDictionary(const DecryptParams& params) {
    std::optional<CNestingGuard> level;
    Shift();  // "<<"
    if (!EnterLevel(level)) {
        return CPdfObject2::MakeError();
    }
    auto dict = std::make_unique<CPdfDictionary2>(m_xref);
    for (;;) {
        if (m_buf1.IsCmd(">>")) {
            break;
        }
        if (EndsContainer(m_buf1)) {
            return EndWithError();
        }
        // ISO 32000-1 7.3.7: keys are names. Anything else in key position is
        // skipped, one token at a time.
        if (!m_buf1.IsName()) {
            Shift();
            continue;
        }
        std::string key = m_buf1.GetText();
        Shift();
        if (m_buf1.IsCmd(">>")) {
            break;  // a key without a value is dropped
        }
        if (EndsContainer(m_buf1)) {
            return EndWithError();
        }
        CPdfObject2 value = ParseValue(params);
        if (EndsContainer(value)) {
            return CPdfObject2::MakeError();
        }
        dict->Add(std::move(key), std::move(value));
    }

    CPdfObject2 result = CPdfObject2::MakeDict(std::move(dict));
    if (m_buf2.IsCmd("stream")) {
        return MakeStream(result, params);
    }
    Shift();  // ">>"
    return result;
}

CPdfObject2 CPdfParser2::MakeStream(const CPdfObject2& dict, const DecryptParams& params) {
    // The lexer stands just after the keyword "stream". The data is read from
    // a window of the stream being parsed, so that window must be addressable
    // by position: streams are only made when parsing a memory stream (never
    // inside an object stream, where ISO 32000-1 7.5.7 forbids them).
    CPdfStream2* source = m_lexer->GetStream();
    const CPdfObject2 lengthValue = source->GetKind() == kStream2Memory
                                        ? dict.GetDict()->Lookup("Length")
                                        : CPdfObject2::MakeNull();
    if (!lengthValue.IsInt()) {
        Shift();  // ">>"
        Shift();  // "stream"
        return CPdfObject2::MakeError();
    }

    // ISO 32000-1 7.3.8.1: the data starts after the end of line that follows
    // "stream". Its length must fit in the bytes that are left, computed in
    // 64 bits so that no Length can wrap the end position.
    m_lexer->SkipToNextLine();
    const int64_t start = m_lexer->GetPos();
    const int64_t end = source->GetStart() + source->GetLength();
    const int64_t length = lengthValue.GetInt();
    if (length < 0 || start > end || length > end - start) {
        Shift();
        Shift();
        return CPdfObject2::MakeError();
    }

    m_lexer->SetPos(start + length);
    Shift();  // ">>"
    Shift();  // "stream"
    if (!m_buf1.IsCmd("endstream")) {
        throw PdfExcpt("CPdfParser2::MakeStream", "Missing 'endstream'");
    }
    Shift();

    CPdfStream2* stream = source->GetBaseStream()->MakeSubStream(start, true, length, dict);
    if (params.fileKey != nullptr) {
        stream = new CPdfDecryptStream(stream, params.fileKey, params.algorithm, params.keyLength,
                                       params.objNum, params.genNum);
    }
    stream = MakeFilterChain(dict, stream);
    if (stream == nullptr) {
        return CPdfObject2::MakeError();
    }
    return CPdfObject2::MakeStream(stream);
}
