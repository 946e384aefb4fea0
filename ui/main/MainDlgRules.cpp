/*
 * Maps element kinds, ui states and control ids to image and string-table ids, derives the list's
 * column widths from the header links' positions, and builds the save dialog's proposed file name
 * and filter. The functions share no state and can be called in any order.
 */
#include "ui/main/MainDlgRules.h"

#include <algorithm>

namespace {

// EElementKind and EUiState values (app/ElementModel.h, app/RebrandWorkflow.h); kept
// as plain numbers so that this file needs neither the engine nor Win32.
constexpr int kKindText = 0;
constexpr int kKindUrl = 1;
constexpr int kKindLink = 2;
constexpr int kStateNoDocument = 1;
constexpr int kStateLoading = 2;
constexpr int kStateReady = 3;

// An extension longer than this is cut with the rest of the name.
constexpr size_t kLongestKeptExtension = 16;

// A UTF-16 high surrogate (0xD800–0xDBFF) starts a pair, so a cut just after one would leave half
// a character.
bool IsHighSurrogate(wchar_t c) {
    const auto u = static_cast<unsigned long>(c);
    return u >= 0xD800 && u <= 0xDBFF;
}

// The first `length` characters of `text`, one shorter when that would end in the
// first half of a surrogate pair.
std::wstring Head(const std::wstring& text, size_t length) {
    length = std::min(length, text.size());
    // A string kept whole is never shortened. Example: "ab" followed by a surrogate pair, cut to
    // 3, ends on the high half, so "ab" is returned.
    if (length > 0 && length < text.size() && IsHighSurrogate(text[length - 1])) {
        --length;
    }
    return text.substr(0, length);
}

}  // namespace

int KindImage(int kind) {
    switch (kind) {
    case kKindLink:
        return kImageKindLink;
    case kKindUrl:
        return kImageKindUrl;
    // Any unknown kind is shown with the text image.
    default:
        return kImageKindText;
    }
}

unsigned KindTipStringId(int kind) {
    switch (kind) {
    case kKindLink:
        return 151;
    case kKindUrl:
        return 152;
    case kKindText:
    default:
        return 175;
    }
}

unsigned StatusStringId(int uiState, size_t resultCount) {
    if (uiState == kStateNoDocument || uiState == kStateLoading) {
        return 190;
    }
    return resultCount == 1 ? 164 : 163;
}

unsigned HelpStringId(int controlId, int uiState) {
    switch (controlId) {
    case kIdPreviewButton:
        // The Preview button's help differs between the ready state and every other state.
        return uiState == kStateReady ? 154 : 155;
    case kIdResetButton:
        return 156;
    case kIdExitButton:
        return 157;
    case kIdRebrandButton:
        return 158;
    case kIdHideDuplicatesLink:
    case kIdHideDuplicatesBox:
        return 159;
    case kIdFindOutMoreLink:
        return 160;
    default:
        return 0;
    }
}

ListColumnWidths ComputeColumnWidths(int listClientWidth, int kindHeaderLeft, int pageHeaderRight,
                                     int kindWidth) {
    ListColumnWidths widths;
    // Example: client width 500, kind header at 300, page header ending at 480, kind width 60
    // gives value 300, kind 60, used 360, and page min(140, 120) = 120.
    widths.value = std::max(0, kindHeaderLeft);
    widths.kind = std::max(0, kindWidth);
    const int used = widths.value + widths.kind;
    widths.page = std::max(0, std::min(listClientWidth - used, pageHeaderRight - used));
    return widths;
}

std::wstring FitFileNameToBuffer(const std::wstring& name, size_t capacity) {
    // With no room even for the NUL, nothing fits.
    if (capacity == 0) {
        return {};
    }
    const size_t room = capacity - 1;
    if (name.size() <= room) {
        return name;
    }
    const size_t slash = name.find_last_of(L"\\/");
    const size_t dot = name.rfind(L'.');
    // A dot before the last separator belongs to a folder, so "dir.v2\file" has no extension.
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    if (hasExtension) {
        const size_t extension = name.size() - dot;
        // The extension's length includes its dot. Example: "report_final.pdf" (16) with capacity
        // 11 gives room 10 and keeps "report" plus ".pdf".
        if (extension <= kLongestKeptExtension && extension < room) {
            return Head(name, room - extension) + name.substr(dot);
        }
    }
    return Head(name, room);
}

std::wstring BuildSaveFilter(const std::wstring& pdfFiles, const std::wstring& allFiles) {
    std::wstring filter;
    filter += pdfFiles;
    // Embedded NULs end each description and pattern, and the extra final NUL ends the list.
    filter.push_back(L'\0');
    filter += L"*.pdf";
    filter.push_back(L'\0');
    filter += allFiles;
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    return filter;
}
