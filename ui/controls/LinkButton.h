// An image button: a face picture carrying an optional overlay picture and a link
// caption (child id 1). The caption's click and hover notifications reach the
// button's parent as if the button itself had sent them.
#pragma once

#include "ui/controls/Control.h"
#include "ui/controls/LinkLabel.h"
#include "ui/controls/StaticBitmap.h"

#include <string>

class CLinkButton : public CControl {
public:
    struct CreateArgs {
        HWND parent = nullptr;
        int id = 0;
        HBITMAP face = nullptr;     // not owned
        HBITMAP overlay = nullptr;  // not owned; optional
        std::wstring caption;
        HFONT font = nullptr;
        COLORREF captionColour = RGB(255, 255, 255);
        COLORREF captionHotColour = RGB(255, 230, 150);
        COLORREF captionDisabledColour = RGB(200, 205, 215);
        int captionBorder = 15;  // at 96 DPI
    };

    bool Create(const CreateArgs& args);
    void SetFace(HBITMAP face);
    void SetCaption(const std::wstring& caption);
    CLinkLabel& Caption() { return caption_; }
    CStaticBitmap& Face() { return face_; }

protected:
    const wchar_t* ClassName() const override { return L"KestrovaLinkButton"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    wxSize ComputeBestSize() const override { return {0, 0}; }

private:
    void UpdateFaceMinimum();

    CStaticBitmap face_;
    CStaticBitmap overlay_;
    CLinkLabel caption_;
    wxSizer* faceSizer_ = nullptr;
};
