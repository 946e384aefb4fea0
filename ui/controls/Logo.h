// A banner of a left picture, a tiled middle picture and a right picture (each
// optional), with other controls as its children.
#pragma once

#include "ui/GdiHandles.h"
#include "ui/controls/Control.h"

class CLogo : public CControl {
public:
    // Not owned; the middle picture is copied into the pattern brush.
    void SetBitmaps(HBITMAP left, HBITMAP middle, HBITMAP right);

    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaLogo"; }
    void PaintContent(HDC dc, const RECT& client) override;

private:
    HBITMAP left_ = nullptr;
    HBITMAP right_ = nullptr;
    ScopedBitmap middleScaled_;
    ScopedBrush middleBrush_;
};
