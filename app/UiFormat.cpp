#include "app/UiFormat.h"

std::wstring FormatUiText(const std::wstring& format, const std::wstring& argument) {
    std::wstring out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        const wchar_t next = format[i + 1];
        if (next == L'%') {
            out.push_back(L'%');
            ++i;
        } else if ((next == L'd' || next == L's' || next == L'u') && !filled) {
            out += argument;
            filled = true;
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}
