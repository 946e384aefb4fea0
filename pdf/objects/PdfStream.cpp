// CPdfStream: data ownership, rendering and crypt. The filters (Inflate,
// Deflate, Decode85) have their own files; parsing lives with the buffer
// parser.
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/objects/PdfObjects.h"

CPdfStream::~CPdfStream() { std::free(m_data); }

IPdfObject* CPdfStream::Clone() const {
    auto copy = std::make_unique<CPdfStream>();
    copy->m_dict.CopyFrom(m_dict);
    copy->SetDataCopy(m_data, static_cast<size_t>(m_length));
    copy->m_decoded = m_decoded;
    copy->m_recompress = m_recompress;
    return copy.release();
}

int64_t CPdfStream::GetMaxRenderingLen() const {
    const int64_t inner = SatAdd(SatAdd(m_dict.GetMaxRenderingLen(), m_length), 10);
    return SatAdd(SatMul(2, inner), 22);
}

void CPdfStream::AppendRendering(std::string& out) const {
    m_dict.AppendRendering(out);
    out += "\r\nstream\r\n";
    if (m_length > 0) {
        out.append(reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_length));
    }
    out += "\r\nendstream";
}

// Every change of the data goes through SetData, so the written /Length is
// always a direct integer equal to the data written after it. An older /Length
// (possibly an indirect reference) is simply replaced.
void CPdfStream::SetData(unsigned char* data, int length) {
    // The buffer is adopted at once, so it is freed even if this throws.
    CHeapBytes owned(data != m_data ? data : nullptr);
    if (length < 0) {
        throw std::invalid_argument("CPdfStream::SetData: negative length");
    }
    m_dict.Set("Length", new CPdfNumeric(length));
    if (data != m_data) {
        std::free(m_data);
        m_data = owned.release();
    }
    m_length = length;
}

void CPdfStream::SetData(unsigned char* data, int length, bool decoded) {
    SetData(data, length);
    m_decoded = decoded;
}

void CPdfStream::SetDataCopy(const unsigned char* data, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt("CPdfStream::SetData()", "Out of memory");
    }
    CHeapBytes copy(static_cast<unsigned char*>(std::malloc(length == 0 ? 1 : length)));
    if (!copy) {
        throw std::bad_alloc();
    }
    if (length != 0) {
        std::memcpy(copy.get(), data, length);
    }
    SetData(copy.release(), static_cast<int>(length));
}

void CPdfStream::Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum,
                       int genNum, int stringMode, bool encrypt) {
    m_dict.Crypt(key, keyLength, algorithm, objNum, genNum, stringMode, encrypt);
    if (encrypt) {
        if (m_length > 0) {
            CRc4 rc4(key, keyLength > 0 ? static_cast<size_t>(keyLength) : 0);
            rc4.Transform(m_data, static_cast<size_t>(m_length));
        }
        SetData(m_data, m_length);
        return;
    }
    if (m_length == 0) {
        SetData(m_data, 0);
        return;
    }
    // AES data shrinks by its IV and padding: store the result through SetData
    // so /Length follows it.
    const std::string plain = DecryptBytes(key, keyLength, algorithm, objNum, genNum, m_data,
                                           static_cast<size_t>(m_length));
    SetDataCopy(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
}
