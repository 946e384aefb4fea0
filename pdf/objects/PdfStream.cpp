// CPdfStream: data ownership, rendering and crypt. The filters (Inflate,
// Deflate, Decode85) have their own files; parsing lives with the buffer
// parser.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pdf/file/Crypto.h"
#include "pdf/file/DecryptStream.h"
#include "pdf/file/StreamFilters.h"
#include "pdf/objects/PdfObjects.h"

CPdfStream::~CPdfStream() { std::free(m_data); }

IPdfObject* CPdfStream::Clone() const {
    auto copy = std::make_unique<CPdfStream>();
    copy->m_dict.CopyFrom(m_dict);
    copy->SetDataCopy(m_data, static_cast<size_t>(m_length));
    copy->m_decoded = m_decoded;
    copy->m_recompress = m_recompress;
    if (m_packing != kPlain) {
        copy->m_packFilters.reset(static_cast<CPdfDictionary*>(m_packFilters->Clone()));
        copy->m_packing = m_packing;
        copy->m_plainLength = m_plainLength;
        copy->m_dict.Set("Length", new CPdfNumeric(m_plainLength));
    }
    return copy.release();
}

int64_t CPdfStream::GetMaxRenderingLen() const {
    const int64_t inner = SatAdd(SatAdd(m_dict.GetMaxRenderingLen(), GetDataLength()), 10);
    return SatAdd(SatMul(2, inner), 22);
}

void CPdfStream::AppendRendering(std::string& out) const {
    m_dict.AppendRendering(out);
    out += "\r\nstream\r\n";
    if (m_packing != kPlain) {
        // Decoded for the writing only.
        int length = 0;
        const CHeapBytes plain = Unpacked(length);
        out.append(reinterpret_cast<const char*>(plain.get()), static_cast<size_t>(length));
    } else if (m_length > 0) {
        out.append(reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_length));
    }
    out += "\r\nendstream";
}

const unsigned char* CPdfStream::GetData() const {
    Unpack();
    return m_data;
}

void CPdfStream::CopyData(unsigned char* destination) const {
    if (m_packing != kPlain) {
        int length = 0;
        const CHeapBytes plain = Unpacked(length);
        std::memcpy(destination, plain.get(), static_cast<size_t>(length));
    } else if (m_length > 0) {
        std::memcpy(destination, m_data, static_cast<size_t>(m_length));
    }
}

CHeapBytes CPdfStream::Unpacked(int& length) const {
    // The packed data goes through its filters in a stream of its own.
    // Decoding is deterministic: this gives the data decoded when it was
    // packed.
    CPdfStream source;
    source.m_dict.CopyFrom(*m_packFilters);
    source.SetDataCopy(m_data, static_cast<size_t>(m_length));
    // Content deflated here may be larger than what is accepted from files.
    InflateStream(source, m_packing == kDeflated && m_plainLength > kMaxInflatedSize
                              ? m_plainLength
                              : kMaxInflatedSize);
    if (!source.m_decoded || source.m_length != m_plainLength || source.m_data == nullptr) {
        throw PdfExcpt("CPdfStream::Inflate()", "Failed to inflate data");
    }
    length = source.m_length;
    CHeapBytes plain(source.m_data);
    source.m_data = nullptr;
    source.m_length = 0;
    return plain;
}

void CPdfStream::Unpack() const {
    if (m_packing == kPlain) {
        return;
    }
    int length = 0;
    CHeapBytes plain = Unpacked(length);
    std::free(m_data);
    m_data = plain.release();
    m_length = length;
    DropPacking();
}

void CPdfStream::DropPacking() const {
    m_packing = kPlain;
    m_plainLength = 0;
    m_packFilters.reset();
}

void CPdfStream::InflateDeferred(std::vector<unsigned char>* decoded) {
    if (m_packing != kPlain || m_decoded || m_data == nullptr || m_length <= 0) {
        Inflate();
        return;
    }
    // Inflate runs on a copy; whatever goes wrong there, it runs here as
    // well, so that this stream fails (or ends up) exactly as Inflate
    // leaves it.
    CPdfStream trial;
    trial.m_dict.CopyFrom(m_dict);
    trial.SetDataCopy(m_data, static_cast<size_t>(m_length));
    trial.m_recompress = m_recompress;
    const unsigned char* const stored = trial.m_data;
    try {
        trial.Inflate();
    } catch (...) {
        Inflate();
        return;
    }
    if (!trial.m_decoded || trial.m_data == stored) {
        // Nothing decoded (a stream without filters, or one Inflate leaves
        // alone): Inflate changes no data here either.
        Inflate();
        return;
    }
    // Inflate replaced the data, so the dictionary it leaves is the trial's:
    // /Length set to the decoded length, the filter entries removed.
    auto filters = std::make_unique<CPdfDictionary>();
    for (const char* key : {"F", "Filter", "FunctionType"}) {
        if (const IPdfObject* value = m_dict.Get(key)) {
            filters->SetCopy(key, value);
        }
    }
    if (decoded != nullptr) {
        decoded->assign(trial.m_data, trial.m_data + trial.m_length);
    }
    m_dict.Swap(trial.m_dict);
    m_decoded = trial.m_decoded;
    m_recompress = trial.m_recompress;
    if (trial.m_length <= m_length) {
        // No smaller packed: the decoded data is kept.
        std::swap(m_data, trial.m_data);
        std::swap(m_length, trial.m_length);
        return;
    }
    m_packFilters = std::move(filters);
    m_packing = kStored;
    m_plainLength = trial.m_length;
}

void CPdfStream::SetDeflatedData(CHeapBytes deflated, int deflatedLength, int length) {
    if (!deflated || deflatedLength <= 0 || length <= 0) {
        throw std::invalid_argument("CPdfStream::SetDeflatedData: no data");
    }
    auto filters = std::make_unique<CPdfDictionary>();
    filters->Set("Filter", new CPdfName("FlateDecode"));
    m_dict.Set("Length", new CPdfNumeric(length));
    std::free(m_data);
    m_data = deflated.release();
    m_length = deflatedLength;
    m_decoded = true;
    m_packFilters = std::move(filters);
    m_packing = kDeflated;
    m_plainLength = length;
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
    DropPacking();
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
    Unpack();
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
