// A framed box with a caption: the system group box, subclassed so that it takes part
// in the transparent-background protocol and draws its caption in its own colour.
// Its parent reflects WM_CTLCOLORSTATIC to it (kMsgReflectedCtlColorStatic).
#pragma once

#include "ui/layout/WindowImpl_win.h"

#include <string>

class CStaticBox : public wxWindowImpl {
public:
    CStaticBox() = default;
    ~CStaticBox() override;
    CStaticBox(const CStaticBox&) = delete;
    CStaticBox& operator=(const CStaticBox&) = delete;

    // `background` is the parent's background colour, behind the caption text.
    bool Create(HWND parent, const std::wstring& caption, COLORREF background);
    // Puts the box under all its siblings; call it once the framed controls exist,
    // since windows created later may land below it.
    void SendToBack();
    // kNoColour (CLR_INVALID) keeps the system's colour.
    void SetCaptionColour(COLORREF colour) { captionColour_ = colour; }

    wxSize ComputeBestSize() const override { return {0, 0}; }
    int GetCaptionHeight() const override;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC original_ = nullptr;
    COLORREF captionColour_ = CLR_INVALID;
    COLORREF background_ = RGB(255, 255, 255);
    HBRUSH brush_ = nullptr;
};
