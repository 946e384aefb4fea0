#include "ui/controls/Logo.h"

#include "ui/Dpi.h"
#include "ui/UiResources.h"

#include <algorithm>

namespace {

SIZE ScaledSize(HBITMAP bitmap) {
    const SIZE size = GetBitmapSize(bitmap);
    return {ScaleForDpi(size.cx), ScaleForDpi(size.cy)};
}

}  // namespace

void CLogo::SetBitmaps(HBITMAP left, HBITMAP middle, HBITMAP right) {
    left_ = left;
    right_ = right;
    middleBrush_.Reset();
    middleScaled_.Reset();
    if (middle != nullptr) {
        // The brush tiles the picture at its scaled size, so the band keeps the
        // picture's proportions at any DPI.
        const SIZE size = ScaledSize(middle);
        HDC screen = GetDC(nullptr);
        middleScaled_.Reset(CreateCompatibleBitmap(screen, size.cx, size.cy));
        if (middleScaled_.Get() != nullptr) {
            ScopedMemoryDC target(screen);
            ScopedSelect select(target.Get(), middleScaled_.Get());
            DrawBitmapStretched(target.Get(), middle, RECT{0, 0, size.cx, size.cy}, kNoColour);
        }
        ReleaseDC(nullptr, screen);
        if (middleScaled_.Get() != nullptr) {
            middleBrush_.Reset(CreatePatternBrush(middleScaled_.Get()));
        }
    }
    InvalidateBestSize();
    Repaint();
}

wxSize CLogo::ComputeBestSize() const {
    const SIZE left = ScaledSize(left_);
    const SIZE middle = GetBitmapSize(middleScaled_.Get());
    const SIZE right = ScaledSize(right_);
    return {left.cx + middle.cx + right.cx, std::max({left.cy, middle.cy, right.cy})};
}

void CLogo::PaintContent(HDC dc, const RECT& client) {
    const SIZE left = ScaledSize(left_);
    const SIZE right = ScaledSize(right_);
    DrawBitmapStretched(dc, left_, RECT{0, 0, left.cx, left.cy}, kNoColour);
    const int band = std::max(0, static_cast<int>(client.right - left.cx - right.cx));
    if (middleBrush_.Get() != nullptr) {
        const RECT middle{left.cx, 0, left.cx + band, client.bottom};
        FillRect(dc, &middle, middleBrush_.Get());
    }
    const int x = left.cx + band;
    DrawBitmapStretched(dc, right_, RECT{x, 0, x + right.cx, right.cy}, kNoColour);
}
