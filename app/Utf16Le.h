// UTF-16LE text as the payload stores it (file names, settings strings), to
// and from wchar_t strings.
//
// Where wchar_t has 2 bytes (Windows) the code units are copied as they are.
// Where it has 4 bytes, surrogate pairs become one code point and a lone
// surrogate becomes U+FFFD, so the same payload gives the same name on both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `byteCount` / 2 code units from `data`; an odd last byte is ignored.
std::wstring DecodeUtf16Le(const unsigned char* data, size_t byteCount);

// The UTF-16LE bytes of `text`, without a terminator.
std::vector<unsigned char> EncodeUtf16Le(const std::wstring& text);
