// A picture: one bitmap stretched over the control, optionally with a transparent
// colour. The best size is the bitmap's, scaled to the screen's DPI.
#pragma once

#include "ui/controls/Control.h"

class CStaticBitmap : public CControl {
public:
    // Not owned.
    void SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const { return bitmap_; }
    void SetTransparentColour(COLORREF colour) { transparentColour_ = colour; }

    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaStaticBitmap"; }
    void PaintContent(HDC dc, const RECT& client) override;

private:
    HBITMAP bitmap_ = nullptr;
    COLORREF transparentColour_ = kNoColour;
};
