// The main window's list of rebrandable elements: a report list view (class
// "SysListView32") without column headers, with in-place editing of the value
// column, a six-image small-image list, and one row per listed element whose item
// data is the element's index.
//
// Ownership: the object owns its window (and the window its image list). The window
// may also go with its parent; the object then just becomes empty. Window thread
// only.
#pragma once

#include "app/ElementModel.h"
#include "ui/UiResources.h"
#include "ui/layout/WindowImpl_win.h"
#include "ui/main/MainDlgRules.h"

#include <windows.h>

#include <string>

class CElementList : public wxWindowImpl {
public:
    // The list's colours.
    static constexpr COLORREF kBackground = RGB(255, 255, 255);
    static constexpr COLORREF kText = RGB(63, 115, 203);
    // Width of the kind column at 96 DPI.
    static constexpr int kKindColumnWidth = 33;

    CElementList() = default;
    ~CElementList() override;
    CElementList(const CElementList&) = delete;
    CElementList& operator=(const CElementList&) = delete;

    bool Create(HWND parent, int id, UiResources& resources, HFONT font);

    wxSize ComputeBestSize() const override;

    void SetColumnWidths(const ListColumnWidths& widths);
    // Deletes every row and appends one per model row, in the model's order; the
    // first visible row stays in view where it can.
    void Fill(const CElementModel& model);

    int GetRowCount() const;
    // The element index of `row`, or -1.
    int GetElementOfRow(int row) const;
    void SetRowImage(int row, int image);
    // The row under `client` (list client coordinates), or -1.
    int HitTestRow(POINT client) const;
    // The row whose kind column lies under `client`, or -1.
    int HitTestKindColumn(POINT client) const;
    int GetFocusedRow() const;
    // Starts the in-place edit of `row`.
    void EditRow(int row);
    // The in-place edit control while an edit runs, else null.
    HWND GetEditControl() const;
    void ClearSelection(int row);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void BuildImageList(UiResources& resources);

    WNDPROC original_ = nullptr;
};
