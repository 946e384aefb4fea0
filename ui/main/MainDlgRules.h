// The main window's rules that need no window: which text goes where in which ui
// state, how the list's columns follow the header links, and how a proposed file
// name is fitted into the save dialog's buffer. Portable, so that they are checked
// by the native unit tests as well.
#pragma once

#include <cstddef>
#include <string>

// Control ids of the main window (the GWL_ID its notifications carry).
enum EMainControlId {
    kIdPreviewButton = 1,  // "Preview PDF", or "Cancel" while a worker runs
    kIdResetButton = 2,
    kIdExitButton = 3,
    kIdRebrandButton = 4,
    kIdHideDuplicatesLink = 5,
    kIdHideDuplicatesBox = 6,
    kIdFindOutMoreLink = 7,
    kIdValueHeader = 8,
    kIdKindHeader = 9,
    kIdPageHeader = 10,
    kIdAboutLink = 11,
    kIdList = 12,
    kIdPreferencesLink = 13,
    // Labels and the progress bar, so that they can be told apart from outside.
    kIdTitleLabel = 20,
    kIdDocumentLabel = 21,
    kIdStatusLabel = 22,
    kIdHelpLabel = 23,
    kIdProgress = 24,
};

// Images of the list's small-image list, in list order.
enum EListImage {
    kImageUnchanged = 0,
    kImageEditing = 1,
    kImageChanged = 2,
    kImageKindLink = 3,
    kImageKindUrl = 4,
    kImageKindText = 5,
};

// The kind column's image for an element kind (EElementKind).
int KindImage(int kind);
// The text (string id) that explains an element kind in the list's tooltip.
unsigned KindTipStringId(int kind);
// The status label's string: 190 while there is no document or it loads, else the
// count of results (164 for exactly one, 163 formatted with the count otherwise).
unsigned StatusStringId(int uiState, size_t resultCount);
// The help text (string id) for the pointer over control `controlId`; 0 for none.
unsigned HelpStringId(int controlId, int uiState);

struct ListColumnWidths {
    int value = 0;
    int kind = 0;
    int page = 0;
};
// The list's columns under the header links. Positions are in the list's client
// coordinates: the value column reaches the kind header, the kind column is
// `kindWidth` wide, and the page column ends at the page header's right edge or at
// the list's right edge, whichever comes first. No width is negative.
ListColumnWidths ComputeColumnWidths(int listClientWidth, int kindHeaderLeft, int pageHeaderRight,
                                     int kindWidth);

// `name` cut to fit a buffer of `capacity` characters including the terminating
// NUL. A cut keeps the extension (from the last "." of the last path component) when
// it is short enough and never splits a UTF-16 surrogate pair.
std::wstring FitFileNameToBuffer(const std::wstring& name, size_t capacity);

// The save dialog's filter: "<pdfFiles>\0*.pdf\0<allFiles>\0*.*\0\0".
std::wstring BuildSaveFilter(const std::wstring& pdfFiles, const std::wstring& allFiles);
