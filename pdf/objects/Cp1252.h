// Conversion between engine byte strings and wide strings in Windows-1252.
//
// The program runs with the C library locale "English", so on Windows the C
// library's multibyte conversions use code page 1252. The engine calls these
// functions instead of mbstowcs/wcstombs so that the Linux build (where the C
// locale rejects every byte above 0x7F) and the mingw build (where msvcrt maps
// bytes 1:1 in the C locale) give the same answers as the shipped program.
//
// Pure functions on values: no state, no locale, safe from any thread, never throw
// except std::bad_alloc.
#pragma once

#include <string>

// Each byte becomes one wide character through the Windows-1252 table. The five
// bytes that table leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081,
// U+008D, U+008F, U+0090 and U+009D, as MultiByteToWideChar does for code page 1252.
std::wstring BytesToWide(const std::string& bytes);

// The inverse of BytesToWide. Returns false, with `out` emptied, when a character
// has no Windows-1252 byte (for example U+0100, a CJK character, or half of a
// UTF-16 surrogate pair); on success `out` holds exactly one byte per character.
bool WideToBytes(const std::wstring& wide, std::string& out);
