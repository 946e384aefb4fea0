#include "ui/main/ElementList.h"

#include "ui/Dpi.h"
#include "ui/GdiHandles.h"

#include <commctrl.h>

#include <algorithm>
#include <array>

namespace {

// The small images in list order (EListImage): value unchanged, being edited,
// changed; kind link annotation, plain-text URL, marked text.
constexpr std::array<unsigned, 6> kImageResources = {
    kBitmapValueUnchanged, kBitmapValueEditing, kBitmapValueChanged,
    kBitmapKindLink,       kBitmapKindUrl,      kBitmapKindText,
};

constexpr int kColumnCount = 3;

// `source` drawn into a new bitmap of `size` (white where there is no source), so
// that every image of the list has the size of the first.
HBITMAP MakeImage(HBITMAP source, SIZE size) {
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, size.cx, size.cy);
    if (image != nullptr) {
        ScopedMemoryDC dc(screen);
        ScopedSelect select(dc.Get(), image);
        const RECT all{0, 0, size.cx, size.cy};
        FillRect(dc.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (source != nullptr) {
            ScopedMemoryDC from(screen);
            ScopedSelect selectFrom(from.Get(), source);
            const SIZE sourceSize = GetBitmapSize(source);
            SetStretchBltMode(dc.Get(), HALFTONE);
            SetBrushOrgEx(dc.Get(), 0, 0, nullptr);
            StretchBlt(dc.Get(), 0, 0, size.cx, size.cy, from.Get(), 0, 0, sourceSize.cx,
                       sourceSize.cy, SRCCOPY);
        }
    }
    ReleaseDC(nullptr, screen);
    return image;
}

}  // namespace

CElementList::~CElementList() {
    if (hwnd_ != nullptr) {
        const HWND hwnd = hwnd_;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        Detach();
        ::DestroyWindow(hwnd);
    }
}

bool CElementList::Create(HWND parent, int id, UiResources& resources, HFONT font) {
    const HWND hwnd = CreateWindowExW(
        0, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOCOLUMNHEADER,
        0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        return false;
    }
    Attach(hwnd);
    original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CElementList::SubclassProc)));

    SendMessageW(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES,
                 LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    SendMessageW(hwnd, LVM_SETBKCOLOR, 0, kBackground);
    SendMessageW(hwnd, LVM_SETTEXTBKCOLOR, 0, kBackground);
    SendMessageW(hwnd, LVM_SETTEXTCOLOR, 0, kText);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    BuildImageList(resources);

    const int formats[kColumnCount] = {LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_RIGHT};
    for (int i = 0; i < kColumnCount; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        column.fmt = formats[i];
        column.cx = i == 1 ? ScaleForDpi(kKindColumnWidth) : ScaleForDpi(60);
        column.iSubItem = i;
        if (SendMessageW(hwnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&column)) != i) {
            return false;
        }
    }
    return true;
}

void CElementList::BuildImageList(UiResources& resources) {
    SIZE size = GetBitmapSize(resources.Bitmap(kImageResources[0]));
    if (size.cx <= 0 || size.cy <= 0) {
        size = {16, 16};
    }
    size = {ScaleForDpi(size.cx), ScaleForDpi(size.cy)};
    HIMAGELIST images = ImageList_Create(size.cx, size.cy, ILC_COLOR24,
                                         static_cast<int>(kImageResources.size()), 0);
    if (images == nullptr) {
        return;  // rows without pictures
    }
    for (unsigned id : kImageResources) {
        // A missing picture leaves a blank image, so that the indices stay right.
        ScopedBitmap image(MakeImage(resources.Bitmap(id), size));
        ImageList_Add(images, image.Get(), nullptr);
    }
    // The list destroys its image list with itself (no LVS_SHAREIMAGELISTS).
    const auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    if (previous != nullptr) {
        ImageList_Destroy(previous);
    }
}

wxSize CElementList::ComputeBestSize() const { return {ScaleForDpi(200), ScaleForDpi(60)}; }

void CElementList::SetColumnWidths(const ListColumnWidths& widths) {
    const int values[kColumnCount] = {widths.value, widths.kind, widths.page};
    for (int i = 0; i < kColumnCount; ++i) {
        if (SendMessageW(hwnd_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0) != values[i]) {
            SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i),
                         MAKELPARAM(values[i], 0));
        }
    }
}

void CElementList::Fill(const CElementModel& model) {
    const int top = static_cast<int>(SendMessageW(hwnd_, LVM_GETTOPINDEX, 0, 0));
    SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
    const std::vector<int>& rows = model.GetRows();
    SendMessageW(hwnd_, LVM_SETITEMCOUNT, rows.size(), 0);
    int row = 0;
    for (int index : rows) {
        const ElementItem& element = model.GetElement(index);
        std::wstring value = element.value;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = row;
        item.pszText = &value[0];
        item.iImage = element.IsChanged() ? kImageChanged : kImageUnchanged;
        item.lParam = index;
        const int inserted =
            static_cast<int>(SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (inserted < 0) {
            break;
        }
        LVITEMW kind{};
        kind.mask = LVIF_IMAGE;
        kind.iItem = inserted;
        kind.iSubItem = 1;
        kind.iImage = KindImage(element.kind);
        SendMessageW(hwnd_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&kind));
        std::wstring page = std::to_wstring(element.result != nullptr ? element.result->page : 0);
        LVITEMW pageItem{};
        pageItem.mask = LVIF_TEXT;
        pageItem.iItem = inserted;
        pageItem.iSubItem = 2;
        pageItem.pszText = &page[0];
        SendMessageW(hwnd_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&pageItem));
        ++row;
    }
    SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    if (row > 0 && top > 0) {
        // Bring the old first row back to the top: past the end first, then back.
        SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row - 1), FALSE);
        SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(std::min(top, row - 1)), FALSE);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

int CElementList::GetRowCount() const {
    return static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0));
}

int CElementList::GetElementOfRow(int row) const {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (row < 0 || SendMessageW(hwnd_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) == FALSE) {
        return -1;
    }
    return static_cast<int>(item.lParam);
}

void CElementList::SetRowImage(int row, int image) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    SendMessageW(hwnd_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

int CElementList::HitTestRow(POINT client) const {
    LVHITTESTINFO hit{};
    hit.pt = client;
    const int row = static_cast<int>(SendMessageW(hwnd_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    return (hit.flags & LVHT_ONITEM) != 0 ? row : -1;
}

int CElementList::HitTestKindColumn(POINT client) const {
    LVHITTESTINFO hit{};
    hit.pt = client;
    SendMessageW(hwnd_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return hit.iItem >= 0 && hit.iSubItem == 1 && (hit.flags & LVHT_ONITEM) != 0 ? hit.iItem : -1;
}

int CElementList::GetFocusedRow() const {
    return static_cast<int>(
        SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_FOCUSED, 0)));
}

void CElementList::EditRow(int row) {
    if (row < 0 || row >= GetRowCount()) {
        return;
    }
    SetFocus(hwnd_);
    SendMessageW(hwnd_, LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
}

HWND CElementList::GetEditControl() const {
    return hwnd_ != nullptr ? reinterpret_cast<HWND>(SendMessageW(hwnd_, LVM_GETEDITCONTROL, 0, 0))
                            : nullptr;
}

void CElementList::ClearSelection(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

LRESULT CALLBACK CElementList::SubclassProc(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* self = static_cast<CElementList*>(wxWindowImpl::FromHwnd(hwnd));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const WNDPROC original = self->original_;
    if (message == WM_NCDESTROY) {
        // The window goes with its parent: forget it before the list cleans up.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        self->Detach();
    }
    return CallWindowProcW(original, hwnd, message, wParam, lParam);
}
