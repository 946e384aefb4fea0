#include "pdf/file/PdfFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/file/SecurityHandler.h"
#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/Parser2.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

constexpr const char* kHeaderTag = "%PDF-";
constexpr size_t kHeaderTagLength = 5;
// ISO 32000-1 7.5.2 puts the header on the first line; readers accept it
// within the first 1024 bytes (Annex H.3, note 3). The last position that
// leaves room for the tag inside that window is 1017.
constexpr size_t kHeaderWindow = 1023;
constexpr size_t kLastHeaderPosition = 1017;
// Longest version text kept ("PDF-1.7" in a well-formed file).
constexpr size_t kMaxVersionLength = 64;

constexpr char kEndObj[] = "endobj";
constexpr size_t kEndObjLength = 6;
constexpr char kEndStream[] = "endstream";
constexpr size_t kEndStreamLength = 9;

bool IsEol(unsigned char c) { return c == '\r' || c == '\n'; }

// Position of `needle` in [from, to) of `data`, or `to`.
size_t Find(const unsigned char* data, size_t from, size_t to, const char* needle,
            size_t needleLength) {
    if (to < needleLength) {
        return to;
    }
    for (size_t i = from; i + needleLength <= to; ++i) {
        const void* hit = std::memchr(data + i, needle[0], to - needleLength + 1 - i);
        if (hit == nullptr) {
            return to;
        }
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - data);
        if (std::memcmp(data + i, needle, needleLength) == 0) {
            return i;
        }
    }
    return to;
}

}  // namespace

CPdfFile::CPdfFile() = default;

CPdfFile::~CPdfFile() { Close(); }

void CPdfFile::Close() {
    // The reader first: its caches hold streams over the bytes.
    m_xref.reset();
    if (m_baseStream != nullptr) {
        m_baseStream->DecRef();
        m_baseStream = nullptr;
    }
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_open = false;
    m_encrypted = false;
    m_setupResult = kSetupNotRun;
    m_version.clear();
    m_headerOffset = 0;
    m_endObjs.clear();
    m_endObjsFound = false;
}

bool CPdfFile::Open(const unsigned char* data, size_t length, const char* ownerPassword,
                    const char* userPassword) {
    Close();
    m_data = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    if (m_data == nullptr) {
        throw PdfExcpt("CPdfFile::Open", "Out of memory");
    }
    if (length > 0) {
        std::memcpy(m_data, data, length);
    }
    m_length = length;
    m_open = Setup(ownerPassword, userPassword);
    return m_open;
}

void CPdfFile::FindHeader() {
    // A bounded memory comparison: the bytes before the header may hold
    // anything, NUL included, and the file may be shorter than the window.
    const size_t n = std::min(m_length, kHeaderWindow);
    for (size_t i = 0; i <= kLastHeaderPosition && i + kHeaderTagLength <= n; ++i) {
        if (std::memcmp(m_data + i, kHeaderTag, kHeaderTagLength) != 0) {
            continue;
        }
        m_baseStream->MoveStart(static_cast<int64_t>(i));
        m_headerOffset = static_cast<int64_t>(i);
        // The token may run past the window (a header at its very end).
        const size_t limit = std::min(m_length, i + 1 + kMaxVersionLength);
        size_t end = i + 1;
        while (end < limit && m_data[end] != ' ' && m_data[end] != '\t' && !IsEol(m_data[end]) &&
               m_data[end] != 0) {
            ++end;
        }
        m_version.assign(reinterpret_cast<const char*>(m_data + i + 1), end - i - 1);
        return;
    }
}

bool CPdfFile::Setup(const char* ownerPassword, const char* userPassword) {
    m_xref.reset();
    if (m_baseStream != nullptr) {
        m_baseStream->DecRef();
    }
    m_baseStream = new CPdfMemoryStream(m_data, 0, static_cast<int64_t>(m_length), false,
                                        CPdfObject2());
    m_setupResult = kSetupNotRun;
    m_encrypted = false;
    m_version.clear();
    m_headerOffset = 0;

    FindHeader();
    m_xref = std::make_unique<CPdfXRef>();
    m_xref->Init(m_baseStream);
    if (!m_xref->IsOk()) {
        throw PdfExcpt("CPdfFile::Setup", "Couldn't read xref table");
    }
    return CheckEncryption(ownerPassword, userPassword);
}

bool CPdfFile::CheckEncryption(const char* ownerPassword, const char* userPassword) {
    const CPdfObject2& trailer = m_xref->GetTrailer();
    const CPdfObject2 encrypt = trailer.GetDict()->Lookup("Encrypt");
    if (!encrypt.IsDict()) {
        m_setupResult = kSetupOk;
        return true;
    }
    m_encrypted = true;
    std::unique_ptr<CSecurityHandler> handler = MakeSecurityHandler(this, encrypt, trailer);
    if (!handler) {
        m_setupResult = kSetupUnknownFilter;
        return false;
    }
    CPdfAuthData* auth = handler->CreateAuthData(ownerPassword, userPassword);
    const bool authorized = handler->Authorize(auth);
    handler->ReleaseAuthData(auth);
    if (!authorized) {
        m_setupResult = kSetupWrongPassword;
        return false;
    }

    CPdfEncryptionParams params;
    params.permissions = handler->GetPermissions();
    params.ownerAuthorized = handler->IsOwnerAuthorized();
    params.keyLength = std::min(handler->GetKeyLength(), 16);
    std::memcpy(params.fileKey, handler->GetFileKey(), static_cast<size_t>(params.keyLength));
    params.version = handler->GetVersion();
    params.algorithm = handler->GetAlgorithm();
    if (auto* standard = dynamic_cast<CStandardSecurityHandler*>(handler.get())) {
        params.revision = standard->GetRevision();
        params.encryptMetadata = standard->GetEncryptMetadata();
    }
    m_xref->SetEncryption(params);
    m_setupResult = kSetupOk;
    return true;
}

// ---------------------------------------------------------------------------
// Object bytes

void CPdfFile::FindEndObjs() {
    // Every "endobj" of the file, once: each object's end is then a binary
    // search, however many entries point into the same bytes.
    m_endObjsFound = true;
    size_t at = Find(m_data, 0, m_length, kEndObj, kEndObjLength);
    while (at < m_length) {
        m_endObjs.push_back(at);
        at = Find(m_data, at + kEndObjLength, m_length, kEndObj, kEndObjLength);
    }
}

size_t CPdfFile::NextEndObj(size_t from) const {
    auto it = std::lower_bound(m_endObjs.begin(), m_endObjs.end(), from);
    return it == m_endObjs.end() ? m_length : *it;
}

size_t CPdfFile::StreamDataEnd(size_t start, size_t firstEndObj) const {
    // The dictionary ends at the keyword "stream" (a token: "stream" inside a
    // string or a name does not count).
    if (Find(m_data, start, firstEndObj, "stream", 6) == firstEndObj) {
        return 0;
    }
    size_t keywordEnd = 0;
    {
        CPdfLexer lexer(new CPdfMemoryStream(m_data, static_cast<int64_t>(start),
                                             static_cast<int64_t>(firstEndObj - start), false,
                                             CPdfObject2()));
        for (;;) {
            const CPdfObject2 token = lexer.GetObj();
            if (token.IsEOF()) {
                return 0;
            }
            if (token.IsCmd("stream")) {
                keywordEnd = static_cast<size_t>(lexer.GetPos());
                break;
            }
        }
    }
    // The dictionary's own /Length, when it is a direct integer.
    CPdfObject2 dict;
    {
        CPdfLexer lexer(new CPdfMemoryStream(m_data, static_cast<int64_t>(start),
                                             static_cast<int64_t>(keywordEnd - 6 - start), false,
                                             CPdfObject2()));
        CPdfParser2 parser(nullptr, &lexer);
        parser.NextObject();  // number
        parser.NextObject();  // generation
        parser.NextObject();  // "obj"
        dict = parser.NextObject();
    }
    if (!dict.IsDict()) {
        return 0;
    }
    const CPdfObject2 length = dict.GetDict()->LookupNF("Length");
    if (!length.IsInt() || length.GetInt() < 0) {
        return 0;
    }
    // ISO 32000-1 7.3.8.1: the data starts after the end of line following
    // "stream" and is followed by an end of line and "endstream".
    size_t p = keywordEnd;
    while (p < m_length && !IsEol(m_data[p])) {
        ++p;
    }
    if (p < m_length && m_data[p] == '\r') {
        ++p;
    }
    if (p < m_length && m_data[p] == '\n') {
        ++p;
    }
    const auto dataLength = static_cast<size_t>(length.GetInt());
    if (dataLength > m_length - p) {
        return 0;
    }
    size_t q = p + dataLength;
    while (q < m_length && CPdfLexer::IsWhite(m_data[q])) {
        ++q;
    }
    if (m_length - q < kEndStreamLength || std::memcmp(m_data + q, kEndStream, kEndStreamLength) != 0) {
        return 0;
    }
    return q + kEndStreamLength;
}

// Not cached: finding the extent reads no more bytes than the caller then
// copies, and a cache would cost memory per object while the file is loaded.
bool CPdfFile::ObjectExtent(size_t start, size_t* end) {
    if (!m_endObjsFound) {
        FindEndObjs();
    }
    size_t result = 0;
    const size_t firstEndObj = NextEndObj(start);
    if (firstEndObj < m_length) {
        // A stream's data may contain "endobj" (an uncompressed embedded file,
        // a content stream showing the word): with a /Length that lands on
        // "endstream", the object ends at the first "endobj" after it.
        size_t endObj = firstEndObj;
        const size_t dataEnd = StreamDataEnd(start, firstEndObj);
        if (dataEnd > firstEndObj) {
            endObj = NextEndObj(dataEnd);
        }
        if (endObj < m_length) {
            // Through "endobj" plus one byte (the end of line), within the data.
            result = std::min(endObj + kEndObjLength + 1, m_length);
        }
    }
    *end = result;
    return result != 0;
}

CHeapBytes CPdfFile::GetRawObject(int objNum, size_t* length) {
    *length = 0;
    if (!m_xref || objNum < 0 || objNum >= m_xref->GetEntryCount()) {
        return nullptr;
    }
    const CPdfXRefEntry entry = m_xref->GetEntry(objNum);
    if (entry.type == kXRefInUse) {
        if (entry.offset < 0) {
            return nullptr;
        }
        const auto start = static_cast<size_t>(m_headerOffset) + static_cast<size_t>(entry.offset);
        size_t end = 0;
        if (start >= m_length || !ObjectExtent(start, &end)) {
            return nullptr;
        }
        const size_t n = end - start;
        CHeapBytes buffer(static_cast<unsigned char*>(std::malloc(n)));
        if (!buffer) {
            throw PdfExcpt("CPdfFile::GetRawObject", "Out of memory");
        }
        std::memcpy(buffer.get(), m_data + start, n);
        *length = n;
        return buffer;
    }
    if (entry.type == kXRefCompressed) {
        const unsigned char* bytes = nullptr;
        size_t size = 0;
        if (!m_xref->GetCompressedObjectBytes(objNum, &bytes, &size)) {
            return nullptr;
        }
        const std::string head = std::to_string(objNum) + " 0 obj\r";
        const std::string tail = "endobj\r";
        if (size > SIZE_MAX - head.size() - tail.size()) {
            throw PdfExcpt("CPdfFile::GetRawObject", "Out of memory");
        }
        const size_t n = head.size() + size + tail.size();
        CHeapBytes buffer(static_cast<unsigned char*>(std::malloc(n)));
        if (!buffer) {
            throw PdfExcpt("CPdfFile::GetRawObject", "Out of memory");
        }
        // Object bytes, not text: no terminating NUL.
        unsigned char* out = std::copy(head.begin(), head.end(), buffer.get());
        out = std::copy(bytes, bytes + size, out);
        std::copy(tail.begin(), tail.end(), out);
        *length = n;
        return buffer;
    }
    return nullptr;
}
