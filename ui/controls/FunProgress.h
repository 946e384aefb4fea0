// A block progress bar: a background picture, a row of block pictures for the share
// done, and the percentage centred on top.
#pragma once

#include "ui/controls/Control.h"

class CFunProgress : public CControl {
public:
    // Not owned.
    void SetBitmaps(HBITMAP background, HBITMAP block);
    // Sizes at 96 DPI; scaled to the screen when drawn.
    void SetGeometry(int margin, int top, int spacing);
    // Clamped to 0..100.
    void SetPos(int percent);
    int GetPos() const { return pos_; }
    // The number of blocks the last paint drew.
    int GetDrawnBlocks() const { return drawnBlocks_; }

    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaFunProgress"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintContent(HDC dc, const RECT& client) override;

private:
    HBITMAP background_ = nullptr;
    HBITMAP block_ = nullptr;
    int pos_ = 0;
    int margin_ = 5;
    int top_ = 5;
    int spacing_ = 2;
    int drawnBlocks_ = 0;
    HFONT font_ = nullptr;
};
