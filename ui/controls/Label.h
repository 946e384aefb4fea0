// A text label: one text in one colour, drawn with DrawTextW and its format flags.
#pragma once

#include "ui/controls/Control.h"

#include <string>

class CLabel : public CControl {
public:
    CLabel();

    void SetText(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }
    std::wstring GetText() const;
    void SetTextColour(COLORREF colour);
    COLORREF GetTextColour() const { return colour_; }
    void SetDisabledTextColour(COLORREF colour);
    void SetFormat(UINT format);
    // Mouse messages are relayed to `tooltip` (TTM_RELAYEVENT); not owned.
    void SetTooltip(HWND tooltip) { tooltip_ = tooltip; }
    HFONT GetFont() const;

    wxSize ComputeBestSize() const override;

protected:
    const wchar_t* ClassName() const override { return L"KestrovaLabel"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PaintContent(HDC dc, const RECT& client) override;

    COLORREF colour_;

private:
    COLORREF disabledColour_;
    UINT format_ = 0;
    HFONT font_ = nullptr;
    HWND tooltip_ = nullptr;
};
