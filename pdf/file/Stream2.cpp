// Base, memory, embed and filter streams of the second stream layer.
#include "pdf/file/Stream2.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "pdf/objects/PdfExcpt.h"

namespace {

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Bytes from `start` to `end`, limited to `length` when `limited`; never
// negative, never past `end`, and computed without overflowing.
int64_t WindowLength(int64_t start, int64_t end, bool limited, int64_t length) {
    const int64_t available = end - start;
    if (!limited) {
        return available;
    }
    return Clamp(length, 0, available);
}

}  // namespace

// ---------------------------------------------------------------------------
// CPdfStream2

void CPdfStream2::IncRef() { ++m_refCount; }

void CPdfStream2::DecRef() {
    if (--m_refCount == 0) {
        delete this;
    }
}

void CPdfStream2::Close() {}

int CPdfStream2::GetRawChar() {
    throw PdfExcpt("CPdfStream2::GetRawChar",
                   "Internal: called GetRawChar() on non-predictor stream");
}

// ---------------------------------------------------------------------------
// CPdfMemoryStream

CPdfMemoryStream::CPdfMemoryStream(const unsigned char* data, int64_t start, int64_t length,
                                   bool owned, CPdfObject2 dict)
    : m_data(data), m_start(start < 0 ? 0 : start),
      // start + length must stay representable: every end test adds them.
      m_length(length < 0 || data == nullptr ? 0 : Clamp(length, 0, INT64_MAX - m_start)),
      m_pos(m_start), m_owned(owned), m_dict(std::move(dict)) {}

CPdfMemoryStream::~CPdfMemoryStream() {
    if (m_owned) {
        std::free(const_cast<unsigned char*>(m_data));
    }
}

void CPdfMemoryStream::Reset() { m_pos = m_start; }

int CPdfMemoryStream::GetChar() {
    if (m_pos >= m_start + m_length) {
        return -1;
    }
    return m_data[static_cast<size_t>(m_pos++)];
}

int CPdfMemoryStream::LookChar() {
    if (m_pos >= m_start + m_length) {
        return -1;
    }
    return m_data[static_cast<size_t>(m_pos)];
}

int64_t CPdfMemoryStream::GetPos() { return m_pos; }

void CPdfMemoryStream::SetPos(int64_t pos, int dir) {
    const int64_t end = m_start + m_length;
    if (dir == 0) {
        m_pos = Clamp(pos, m_start, end);
    } else {
        // Counted back from the end; `pos` is clamped first so that the
        // subtraction cannot overflow.
        m_pos = end - Clamp(pos, 0, m_length);
    }
}

void CPdfMemoryStream::MoveStart(int64_t delta) {
    delta = Clamp(delta, 0, m_length);
    m_start += delta;
    m_length -= delta;
    m_pos = m_start;
}

CPdfStream2* CPdfMemoryStream::MakeSubStream(int64_t start, bool limited, int64_t length,
                                             const CPdfObject2& dict) {
    const int64_t end = m_start + m_length;
    const int64_t subStart = Clamp(start, m_start, end);
    return new CPdfMemoryStream(m_data, subStart, WindowLength(subStart, end, limited, length),
                                false, dict);
}

// ---------------------------------------------------------------------------
// CPdfEmbedStream

CPdfEmbedStream::CPdfEmbedStream(CPdfStream2* source, bool limited, int64_t length,
                                 CPdfObject2 dict)
    : m_source(source), m_limited(limited), m_length(length < 0 ? 0 : length),
      m_remaining(m_length), m_dict(std::move(dict)) {}

CPdfEmbedStream::~CPdfEmbedStream() { m_source->DecRef(); }

int CPdfEmbedStream::GetChar() {
    if (m_limited) {
        if (m_remaining <= 0) {
            return -1;
        }
        --m_remaining;
    }
    return m_source->GetChar();
}

int CPdfEmbedStream::LookChar() {
    if (m_limited && m_remaining <= 0) {
        return -1;
    }
    return m_source->LookChar();
}

int64_t CPdfEmbedStream::GetPos() { return m_source->GetPos(); }

// The embedded bytes are read once, in order, from the source's current
// position; there is no window to move in.
void CPdfEmbedStream::SetPos(int64_t, int) {
    throw PdfExcpt("CPdfEmbedStream::SetPos", "Internal: called setPos() on EmbedStream");
}

int64_t CPdfEmbedStream::GetStart() { return m_source->GetStart(); }

void CPdfEmbedStream::MoveStart(int64_t) {
    throw PdfExcpt("CPdfEmbedStream::MoveStart", "Internal: called moveStart() on EmbedStream");
}

CPdfStream2* CPdfEmbedStream::MakeSubStream(int64_t start, bool limited, int64_t length,
                                            const CPdfObject2& dict) {
    return m_source->MakeSubStream(start, limited, length, dict);
}

CPdfStream2* CPdfEmbedStream::GetBaseStream() { return m_source->GetBaseStream(); }

// ---------------------------------------------------------------------------
// CPdfFilterStream

CPdfFilterStream::CPdfFilterStream(CPdfStream2* source) : m_source(source) {}

CPdfFilterStream::~CPdfFilterStream() { m_source->DecRef(); }

void CPdfFilterStream::Close() { m_source->Close(); }

int64_t CPdfFilterStream::GetPos() { return m_source->GetPos(); }

void CPdfFilterStream::SetPos(int64_t, int) {
    throw PdfExcpt("CPdfFilterStream::SetPos", "Internal: called setPos() on FilterStream");
}

int64_t CPdfFilterStream::GetStart() { return m_source->GetStart(); }

void CPdfFilterStream::MoveStart(int64_t delta) { m_source->MoveStart(delta); }

int64_t CPdfFilterStream::GetLength() { return m_source->GetLength(); }

// Positions inside decoded data do not exist in the source; a window can only
// be taken from the undecoded stream.
CPdfStream2* CPdfFilterStream::MakeSubStream(int64_t, bool, int64_t, const CPdfObject2&) {
    throw PdfExcpt("CPdfFilterStream::MakeSubStream",
                   "Internal: called makeSubStream() on FilterStream");
}

CPdfStream2* CPdfFilterStream::GetBaseStream() { return m_source->GetBaseStream(); }

CPdfStream2* CPdfFilterStream::GetUndecodedStream() { return m_source->GetUndecodedStream(); }

const CPdfObject2& CPdfFilterStream::GetDict() const { return m_source->GetDict(); }
