#include "ui/controls/FunProgress.h"

#include "ui/Dpi.h"
#include "ui/GdiHandles.h"
#include "ui/UiResources.h"
#include "ui/controls/ProgressBlocks.h"

#include <algorithm>
#include <cstdio>

void CFunProgress::SetBitmaps(HBITMAP background, HBITMAP block) {
    background_ = background;
    block_ = block;
    InvalidateBestSize();
    Repaint();
}

void CFunProgress::SetGeometry(int margin, int top, int spacing) {
    margin_ = margin;
    top_ = top;
    spacing_ = spacing;
    Repaint();
}

void CFunProgress::SetPos(int percent) {
    pos_ = std::clamp(percent, 0, 100);
    Repaint();
}

wxSize CFunProgress::ComputeBestSize() const {
    const SIZE size = GetBitmapSize(background_);
    return {ScaleForDpi(size.cx), ScaleForDpi(size.cy)};
}

LRESULT CFunProgress::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam) != 0) {
            Repaint();
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    default:
        break;
    }
    return CControl::HandleMessage(message, wParam, lParam);
}

void CFunProgress::PaintContent(HDC dc, const RECT& client) {
    // The pictures are drawn at 96 DPI sizes scaled to the screen, so that a bar on a
    // 150% screen shows the same blocks as on a 100% one.
    const SIZE backgroundSize = GetBitmapSize(background_);
    const RECT backgroundRect{0, 0, ScaleForDpi(backgroundSize.cx), ScaleForDpi(backgroundSize.cy)};
    DrawBitmapStretched(dc, background_, backgroundRect, kNoColour);

    const SIZE blockSize = GetBitmapSize(block_);
    const int w = ScaleForDpi(blockSize.cx);
    const int h = ScaleForDpi(blockSize.cy);
    const int s = ScaleForDpi(spacing_);
    const int m = ScaleForDpi(margin_);
    const int top = ScaleForDpi(top_);
    drawnBlocks_ = CountProgressBlocks(client.right, w, s, m, pos_);
    for (int i = 0; i < drawnBlocks_; ++i) {
        const int x = m + i * (w + s);
        const RECT blockRect{x, top, x + w, top + h};
        DrawBitmapStretched(dc, block_, blockRect, kNoColour);
    }

    wchar_t text[16];
    std::swprintf(text, sizeof text / sizeof text[0], L"%d%%", pos_);
    ScopedSelect select(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r = client;
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}
