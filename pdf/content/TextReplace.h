// Replacing marked text inside page content without re-laying the page: the
// character records of the found text are blanked, records for the new
// characters (coded in the font of the found text) go in their place, and
// Render later rebuilds the strings that hold them (CPdfTextLayer::
// WriteBackStrings). Underlines drawn just below the text are shortened or
// lengthened by the change in width.
#pragma once

#include <array>
#include <string>

class CPdfContentStream;

struct CPdfTextReplacement {
    // New box left, bottom, right, top, then the old box; all 0 when the
    // text was not found. Left, bottom and top are those of the first found
    // character; each right is left plus the width of the new (old) text.
    std::array<double, 8> box = {0, 0, 0, 0, 0, 0, 0, 0};
    bool found = false;
    // Where the replaced text began in the page text (as GetTaggedText
    // numbers it); -1 when not found.
    int position = -1;
};

// Replaces `find` (the marked text, markers included) by `replacement` in
// the page text of `stream` (which must carry a CPdfTextLayer). The
// occurrence at page-text position `positionHint` is replaced when the text
// is there; otherwise the first occurrence. After the call the page text
// holds one character per replacement character at that place, so a later
// occurrence has moved by replacement length - find length.
//
// Throws PdfExcpt ("CPdfContentStream::ReplaceTaggedText") naming the value
// and the characters when the font of the found text has no code for some
// replacement character (a subset font holds only the glyphs the document
// used); nothing changes then.
CPdfTextReplacement ReplaceTaggedText(CPdfContentStream& stream, const std::wstring& find,
                                      const std::wstring& replacement, int positionHint = -1);

// Adjusts "re" and "l" operands of underlines drawn just below a replaced
// text by the width the replacement lost or gained (`box` as returned
// above), for page rotations 0, 90, 180 and 270. An adjustment is skipped
// when an operand is missing, a divisor is 0, no reference point is known,
// or the result is not finite (or leaves the int range for an integer
// operand).
void AdjustUnderlines(CPdfContentStream& stream, const std::array<double, 8>& box);
