// The user-interface texts compiled into the program, for code that cannot read the
// executable's string resources (the Linux command-line program, tests).
//
// The table is generated at build time from ui/res/strings.txt, the same source as
// the Windows string resources, so both always hold the same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct UiStringEntry {
    uint16_t language;  // Windows language identifier, such as 1033
    uint16_t id;        // string id
    const char* text;   // UTF-8
};

// The whole table; defined in the generated source.
const UiStringEntry* GetUiStringTable(size_t* count);

// Finds string `id` of `language`. An empty text counts as absent, as an empty
// entry of a resource string table does.
bool LookupUiStringTable(uint16_t language, unsigned id, std::wstring* out);

// UTF-8 to the platform's wide strings (UTF-16 with a 2-byte wchar_t, UTF-32 with a
// 4-byte one). An invalid sequence becomes U+FFFD.
std::wstring DecodeUtf8(const std::string& utf8);
