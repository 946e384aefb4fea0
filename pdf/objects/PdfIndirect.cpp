// CPdfIndirect: ownership, rendering and crypt. Parsing the object and its
// body lives with the buffer parser.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pdf/file/Crypto.h"
#include "pdf/objects/PdfObjects.h"

namespace {

bool Contains(const unsigned char* data, size_t length, const char* needle) {
    const size_t n = std::strlen(needle);
    if (data == nullptr || length < n) {
        return false;
    }
    for (size_t i = 0; i + n <= length; ++i) {
        if (std::memcmp(data + i, needle, n) == 0) {
            return true;
        }
    }
    return false;
}

bool IsParserWhitespace(unsigned char c) {
    return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

}  // namespace

CPdfIndirect::CPdfIndirect(int objNum, int genNum) : m_objNum(objNum), m_genNum(genNum) {}

CPdfIndirect::~CPdfIndirect() {
    delete m_direct;
    std::free(m_body);
}

IPdfObject* CPdfIndirect::Clone() const {
    auto copy = std::make_unique<CPdfIndirect>(GetObjNum(), GetGenNum());
    if (m_direct != nullptr) {
        copy->m_direct = m_direct->Clone();
    }
    if (m_body != nullptr) {
        copy->m_body =
            static_cast<unsigned char*>(std::malloc(m_bodyLength == 0 ? 1 : m_bodyLength));
        if (copy->m_body == nullptr) {
            throw std::bad_alloc();
        }
        if (m_bodyLength != 0) {
            std::memcpy(copy->m_body, m_body, m_bodyLength);
        }
        copy->m_bodyLength = m_bodyLength;
    }
    return copy.release();
}

int64_t CPdfIndirect::GetMaxRenderingLen() const {
    const int64_t numbers = SatAdd(CPdfNumeric(m_objNum).GetMaxRenderingLen(),
                                   CPdfNumeric(m_genNum).GetMaxRenderingLen());
    int64_t inner = 0;
    if (m_direct != nullptr) {
        const IPdfRenderable* renderable = AsRenderable(m_direct);
        inner = SatAdd(
            SatAdd(numbers, renderable != nullptr ? renderable->GetMaxRenderingLen() : 0), 9);
    } else {
        const int64_t body = m_bodyLength > static_cast<size_t>(INT64_MAX)
                                 ? INT64_MAX
                                 : static_cast<int64_t>(m_bodyLength);
        inner = SatAdd(SatAdd(numbers, body), 7);
    }
    return SatAdd(SatMul(2, inner), 12);
}

// An object whose body was never parsed is copied byte for byte.
void CPdfIndirect::AppendRendering(std::string& out) const {
    const IPdfRenderable* renderable = m_direct != nullptr ? AsRenderable(m_direct) : nullptr;
    if (renderable == nullptr && m_body == nullptr) {
        throw PdfExcpt("Error: NULL in indirect object");
    }
    CPdfNumeric(m_objNum).AppendRendering(out);
    out += ' ';
    CPdfNumeric(m_genNum).AppendRendering(out);
    out += " obj\r\n";
    if (renderable != nullptr) {
        renderable->AppendRendering(out);
    } else if (m_bodyLength != 0) {
        out.append(reinterpret_cast<const char*>(m_body), m_bodyLength);
    }
    out += "\r\nendobj";
}

void CPdfIndirect::Crypt(const unsigned char* key, int keyLength, int algorithm, int /*objNum*/,
                         int /*genNum*/, int stringMode, bool encrypt) {
    if (m_direct == nullptr) {
        InternalParse();
    }
    IPdfCryptable* cryptable = AsCryptable(m_direct);
    if (cryptable == nullptr) {
        return;
    }
    if (!encrypt) {
        cryptable->Crypt(key, keyLength, algorithm, GetObjNum(), GetGenNum(), stringMode, false);
        return;
    }
    // ISO 32000-1 7.6.2, Algorithm 1: object key = MD5(file key, three low bytes
    // of the object number, two low bytes of the generation, low byte first),
    // cut to min(n + 5, 16) bytes.
    const size_t n = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
    std::string material(reinterpret_cast<const char*>(key), n);
    const auto objNum = static_cast<uint32_t>(GetObjNum());
    const auto genNum = static_cast<uint32_t>(GetGenNum());
    material += static_cast<char>(objNum & 0xFF);
    material += static_cast<char>((objNum >> 8) & 0xFF);
    material += static_cast<char>((objNum >> 16) & 0xFF);
    material += static_cast<char>(genNum & 0xFF);
    material += static_cast<char>((genNum >> 8) & 0xFF);
    unsigned char digest[16];
    CMd5::Digest(reinterpret_cast<const unsigned char*>(material.data()), material.size(), digest);
    const size_t objectKeyLength = n + 5 < 16 ? n + 5 : 16;
    cryptable->Crypt(digest, static_cast<int>(objectKeyLength), algorithm, GetObjNum(), GetGenNum(),
                     stringMode, true);
}

void CPdfIndirect::SetDirect(IPdfObject* object) {
    if (object != m_direct) {
        delete m_direct;
    }
    m_direct = object;
    std::free(m_body);
    m_body = nullptr;
    m_bodyLength = 0;
}

bool CPdfIndirect::Repack() {
    const IPdfRenderable* renderable = m_direct != nullptr ? AsRenderable(m_direct) : nullptr;
    if (renderable == nullptr || m_direct->GetType() == kPdfTypeStream) {
        return false;
    }
    std::string bytes;
    renderable->AppendRendering(bytes);
    auto* body = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (body == nullptr) {
        throw std::bad_alloc();
    }
    if (!bytes.empty()) {
        std::memcpy(body, bytes.data(), bytes.size());
    }
    delete m_direct;
    m_direct = nullptr;
    std::free(m_body);
    m_body = body;
    m_bodyLength = bytes.size();
    return true;
}

void CPdfIndirect::ReturnToBody(CHeapBytes body, size_t length) {
    delete m_direct;
    m_direct = nullptr;
    std::free(m_body);
    m_bodyLength = body ? length : 0;
    m_body = body.release();
}

bool CPdfIndirect::IsStream() const {
    if (m_direct != nullptr) {
        return m_direct->GetType() == kPdfTypeStream;
    }
    return Contains(m_body, m_bodyLength, "stream");
}

bool CPdfIndirect::IsDictionary() const {
    if (m_direct != nullptr) {
        return m_direct->GetType() == kPdfTypeDictionary;
    }
    if (m_body == nullptr || Contains(m_body, m_bodyLength, "stream")) {
        return false;
    }
    size_t i = 0;
    while (i < m_bodyLength && IsParserWhitespace(m_body[i])) {
        ++i;
    }
    return i + 1 < m_bodyLength && m_body[i] == '<' && m_body[i + 1] == '<';
}
