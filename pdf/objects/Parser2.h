// Builds stream-parser values (arrays, dictionaries, references, streams)
// from the tokens of a CPdfLexer.
//
// The parser keeps two tokens of look-ahead, read when it is constructed, so
// the lexer's stream stands two tokens past the last value returned. It
// borrows the fetcher (may be null: references then stay references and a
// stream Length given as a reference cannot be resolved) and the lexer; both
// must outlive it.
//
// A stream value is a window over the bytes of the memory stream being
// parsed (as the file reader's base stream holds them): those bytes must
// outlive the value. Streams are only made when the lexer reads a memory
// stream; a dictionary followed by "stream" elsewhere gives the error value.
//
// NextObject never loops on damaged input: the end of input or an error token
// inside an array or dictionary, or nesting deeper than kMaxNesting (counted
// together with every other parser on this thread), ends the value with the
// error value. It throws PdfExcpt("CPdfParser2::MakeStream", "Missing
// 'endstream'") when a stream's data is not followed by "endstream", and lets
// exceptions of the fetcher and of decryption pass. One thread at a time.
#pragma once

#include "pdf/objects/Object2.h"

class CPdfLexer;
class CPdfStream2;

class CPdfParser2 {
public:
    CPdfParser2(IPdfFetcher* xref, CPdfLexer* lexer);
    CPdfParser2(const CPdfParser2&) = delete;
    CPdfParser2& operator=(const CPdfParser2&) = delete;

    // The next value: kObj2EOF at the end of input, kObj2Error for input that
    // forms no value. With a file key, strings (also inside containers) are
    // decrypted and streams read through a decryption stream, under the key of
    // object objNum/genNum; keyLength is the file key length in bytes.
    CPdfObject2 NextObject(const unsigned char* fileKey = nullptr, int algorithm = 0,
                           int keyLength = 0, int objNum = 0, int genNum = 0);

    CPdfLexer* GetLexer() const { return m_lexer; }
    IPdfFetcher* GetFetcher() const { return m_xref; }

private:
    struct DecryptParams {
        const unsigned char* fileKey;
        int algorithm;
        int keyLength;
        int objNum;
        int genNum;
    };

    CPdfObject2 ParseValue(const DecryptParams& params);
    CPdfObject2 ParseArray(const DecryptParams& params);
    CPdfObject2 ParseDictionary(const DecryptParams& params);
    // Called with ">>" and "stream" in the look-ahead.
    CPdfObject2 MakeStream(const CPdfObject2& dict, const DecryptParams& params);
    // Ends a container at an error token or the end of input.
    CPdfObject2 EndWithError();
    void Shift();

    IPdfFetcher* m_xref;
    CPdfLexer* m_lexer;
    CPdfObject2 m_buf1;  // current token
    CPdfObject2 m_buf2;  // the one after it
};
