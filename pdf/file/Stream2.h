// The second stream layer: reference-counted byte streams read one byte at a
// time. The cross-reference reader reads cross-reference streams, object
// streams and fetched objects through it; the lexer reads from it.
//
// A stream starts with one reference, held by its creator; DecRef deletes it
// at zero. A filter stream owns one reference of the stream it filters.
// Decoding failures never throw: the stream reports its end (-1).
// Streams are used by one thread at a time; counts are not atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/objects/Object2.h"

enum EPdfStream2Kind {
    kStream2Memory,
    kStream2Embed,
    kStream2Flate,
    kStream2Decrypt,
};

class CPdfStream2 {
public:
    CPdfStream2() = default;
    CPdfStream2(const CPdfStream2&) = delete;
    CPdfStream2& operator=(const CPdfStream2&) = delete;

    virtual void IncRef();
    virtual void DecRef();
    // Goes to the beginning and re-initialises decoding.
    virtual void Reset() = 0;
    virtual void Close();
    // Next byte 0-255, or -1 at the end.
    virtual int GetChar() = 0;
    // Only predictor streams; the base throws PdfExcpt
    // "Internal: called GetRawChar() on non-predictor stream".
    virtual int GetRawChar();
    virtual int LookChar() = 0;
    virtual EPdfStream2Kind GetKind() const = 0;
    virtual int64_t GetPos() = 0;
    // dir 0: from the start; otherwise from the end.
    virtual void SetPos(int64_t pos, int dir = 0) = 0;
    virtual int64_t GetStart() = 0;
    virtual void MoveStart(int64_t delta) = 0;
    virtual int64_t GetLength() = 0;
    // A window stream reading this stream's bytes from `start`; `limited`
    // bounds it to `length` bytes. Returns a new reference.
    virtual CPdfStream2* MakeSubStream(int64_t start, bool limited, int64_t length,
                                       const CPdfObject2& dict) = 0;
    virtual CPdfStream2* GetBaseStream() = 0;
    virtual CPdfStream2* GetUndecodedStream() = 0;
    // The stream's dictionary value (none for unfiltered base streams).
    virtual const CPdfObject2& GetDict() const = 0;
    virtual ~CPdfStream2() = default;

private:
    int m_refCount = 1;
};

// A window over bytes in memory (owned when `owned` is set: freed with free()).
// Positions (GetPos, SetPos, GetStart, MakeSubStream's start) are indices into
// `data`; the window is [start, start + length), and every position is clamped
// into it. A sub-stream borrows the bytes: the stream that owns them must
// outlive it.
class CPdfMemoryStream : public CPdfStream2 {
public:
    CPdfMemoryStream(const unsigned char* data, int64_t start, int64_t length, bool owned,
                     CPdfObject2 dict);
    ~CPdfMemoryStream() override;

    void Reset() override;
    int GetChar() override;
    int LookChar() override;
    EPdfStream2Kind GetKind() const override { return kStream2Memory; }
    int64_t GetPos() override;
    void SetPos(int64_t pos, int dir = 0) override;
    int64_t GetStart() override { return m_start; }
    void MoveStart(int64_t delta) override;
    int64_t GetLength() override { return m_length; }
    CPdfStream2* MakeSubStream(int64_t start, bool limited, int64_t length,
                               const CPdfObject2& dict) override;
    CPdfStream2* GetBaseStream() override { return this; }
    CPdfStream2* GetUndecodedStream() override { return this; }
    const CPdfObject2& GetDict() const override { return m_dict; }

private:
    const unsigned char* m_data;
    int64_t m_start;
    int64_t m_length;
    int64_t m_pos;  // absolute index into m_data
    bool m_owned;
    CPdfObject2 m_dict;
};

// Reads straight from another stream's current position (the stream data of
// an object inside a larger stream), at most `length` bytes when limited.
// It cannot rewind: Reset does nothing, and SetPos/MoveStart throw PdfExcpt.
class CPdfEmbedStream : public CPdfStream2 {
public:
    // Takes over the caller's reference to `source` (IncRef first when the
    // caller keeps reading it, as the lexer does).
    CPdfEmbedStream(CPdfStream2* source, bool limited, int64_t length, CPdfObject2 dict);
    ~CPdfEmbedStream() override;

    void Reset() override {}
    int GetChar() override;
    int LookChar() override;
    EPdfStream2Kind GetKind() const override { return kStream2Embed; }
    int64_t GetPos() override;
    void SetPos(int64_t pos, int dir = 0) override;
    int64_t GetStart() override;
    void MoveStart(int64_t delta) override;
    int64_t GetLength() override { return m_length; }
    CPdfStream2* MakeSubStream(int64_t start, bool limited, int64_t length,
                               const CPdfObject2& dict) override;
    CPdfStream2* GetBaseStream() override;
    CPdfStream2* GetUndecodedStream() override { return this; }
    const CPdfObject2& GetDict() const override { return m_dict; }

private:
    CPdfStream2* m_source;  // one reference owned
    bool m_limited;
    int64_t m_length;
    int64_t m_remaining;  // bytes still allowed when limited
    CPdfObject2 m_dict;
};

class CPdfFilterStream : public CPdfStream2 {
public:
    // Takes over the caller's reference to `source`.
    explicit CPdfFilterStream(CPdfStream2* source);
    ~CPdfFilterStream() override;

    void Close() override;
    int64_t GetPos() override;
    // Throws PdfExcpt "Internal: called setPos() on FilterStream".
    void SetPos(int64_t pos, int dir = 0) override;
    int64_t GetStart() override;
    void MoveStart(int64_t delta) override;
    int64_t GetLength() override;
    CPdfStream2* MakeSubStream(int64_t start, bool limited, int64_t length,
                               const CPdfObject2& dict) override;
    CPdfStream2* GetBaseStream() override;
    CPdfStream2* GetUndecodedStream() override;
    const CPdfObject2& GetDict() const override;
    CPdfStream2* GetSource() const { return m_source; }

protected:
    CPdfStream2* m_source;
};

// RFC 1950/1951 inflater of the engine's own with the PNG and TIFF predictors.
class CPdfFlateStream : public CPdfFilterStream {
public:
    // Takes over the caller's reference to `source`. The predictor parameters
    // must have passed IsValidPredictor (the filter chain checks them).
    CPdfFlateStream(CPdfStream2* source, int predictor, int columns, int colors, int bits);
    ~CPdfFlateStream() override;

    void Reset() override;
    int GetChar() override;
    int GetRawChar() override;
    int LookChar() override;
    EPdfStream2Kind GetKind() const override { return kStream2Flate; }

    // Predictor parameters the decoder accepts (Colors 1-32, bits 1/2/4/8/16,
    // Columns >= 1, a row of at most 1 MB).
    static bool IsValidPredictor(int predictor, int columns, int colors, int bits);

private:
    struct State;
    State* m_state;
};

// Builds the filtered stream for a stream dictionary value: the source
// unfiltered when there is no filter, a flate stream for FlateDecode/Fl, null
// for anything else. Takes over the caller's reference to `source` (released
// when the result is null).
CPdfStream2* MakeFilterChain(const CPdfObject2& dict, CPdfStream2* source);
