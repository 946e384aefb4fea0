// A check box drawn with two bitmaps. A click (press and release inside) toggles it
// and notifies NM_CLICK; the pointer entering and leaving notifies as a link does.
#pragma once

#include "ui/controls/Control.h"

class CCheckbox : public CControl {
public:
    // Not owned.
    void SetBitmaps(HBITMAP checked, HBITMAP unchecked);
    void SetTransparentColour(COLORREF colour) { transparentColour_ = colour; }
    // Sets the state from code and repaints at once; no notification.
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }

    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaCheckbox"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintContent(HDC dc, const RECT& client) override;

private:
    HBITMAP checkedBitmap_ = nullptr;
    HBITMAP uncheckedBitmap_ = nullptr;
    COLORREF transparentColour_ = kNoColour;
    bool hot_ = false;
    CPressTracker press_;
    bool checked_ = false;
};
