#include "ui/controls/StaticBitmap.h"

#include "ui/Dpi.h"
#include "ui/UiResources.h"

void CStaticBitmap::SetBitmap(HBITMAP bitmap) {
    bitmap_ = bitmap;
    InvalidateBestSize();
    Repaint();
}

wxSize CStaticBitmap::ComputeBestSize() const {
    const SIZE size = GetBitmapSize(bitmap_);
    return {ScaleForDpi(size.cx), ScaleForDpi(size.cy)};
}

void CStaticBitmap::PaintContent(HDC dc, const RECT& client) {
    DrawBitmapStretched(dc, bitmap_, client, transparentColour_);
}
