// Tokeniser of PDF syntax over a second-layer stream (ISO 32000-1 7.2, 7.3).
//
// CPdfLexer reads one token per GetObj call and returns it as a CPdfObject2:
// booleans, integers, reals, literal strings, hex strings (as a CPdfString in
// hex-digit form), names, null, keywords ("[", "]", "<<", ">>" included), the
// error value for a byte that starts no token or a token longer than its
// limit, and the end-of-input value once the stream is exhausted (every later
// call returns it again). It never throws for anything in the input.
//
// The lexer takes over one reference of its stream and resets the stream when
// constructed. It never reads ahead of the current token: after a token the
// stream stands on the byte that ended it, so a caller may take the position
// (GetPos) or read raw bytes itself. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf/objects/Object2.h"

class CPdfStream2;

// Longest literal or hex string (bytes as read, hex: digit characters).
constexpr size_t kMaxLexerStringLength = 16u * 1024u * 1024u;
// Longest name (after "#" escapes) or keyword. ISO 32000-1 C.2 suggests 127
// bytes for names; this only keeps junk from growing without bound.
constexpr size_t kMaxLexerNameLength = 64u * 1024u;
// Significant digits of a numeral kept for the conversion on each side of the
// ".". Further integer digits only scale the value; further fraction digits
// lie below a double's precision.
constexpr size_t kMaxLexerNumberDigits = 400;

class CPdfLexer {
public:
    // Takes over the caller's reference to `stream` and resets it.
    explicit CPdfLexer(CPdfStream2* stream);
    ~CPdfLexer();
    CPdfLexer(const CPdfLexer&) = delete;
    CPdfLexer& operator=(const CPdfLexer&) = delete;

    // The next token.
    CPdfObject2 GetObj();

    // Consumes bytes through the next end of line (LF, CR or CR LF) or to the
    // end of input.
    void SkipToNextLine();

    // Raw byte access to the stream (-1 at the end).
    int GetChar();
    int LookChar();
    int64_t GetPos();
    void SetPos(int64_t pos, int dir = 0);
    // Borrowed.
    CPdfStream2* GetStream() const { return m_stream; }

    // ISO 32000-1 7.2.2: NUL, TAB, LF, FF, CR and space.
    static bool IsWhite(int c);
    // ( ) < > [ ] { } / %
    static bool IsDelimiter(int c);
    // Neither white space nor a delimiter (the end of input is not regular).
    static bool IsRegular(int c);

private:
    CPdfObject2 ReadLiteralString();
    CPdfObject2 ReadHexString();
    CPdfObject2 ReadNumber(int first);
    CPdfObject2 ReadName();
    CPdfObject2 ReadKeyword(int first);

    CPdfStream2* m_stream;  // one reference owned
};
