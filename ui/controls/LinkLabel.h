// A label that reacts to the mouse: hot colour and hand cursor while the pointer is
// over it, hover notifications, and a click that opens its web address or, without
// one, notifies the parent (NM_CLICK).
#pragma once

#include "ui/controls/Label.h"

#include <functional>
#include <string>

class CLinkLabel : public CLabel {
public:
    // How addresses are opened: ShellExecuteW ("open") unless a test replaces it; an
    // empty opener puts ShellExecuteW back.
    using Opener = std::function<void(const std::wstring& address)>;
    static void SetOpener(Opener opener);

    void SetHotTextColour(COLORREF colour) { hotColour_ = colour; }
    void SetHandCursor(bool hand) { hand_ = hand; }
    void SetAddress(const std::wstring& address) { address_ = address; }
    const std::wstring& GetAddress() const { return address_; }
    bool IsHot() const { return hot_; }

protected:
    const wchar_t* ClassName() const override { return L"KestrovaLinkLabel"; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void EnterHot();
    void LeaveHot();

    COLORREF hotColour_ = RGB(255, 0, 0);
    COLORREF normalColour_ = 0;
    bool hand_ = true;
    std::wstring address_;
    bool hot_ = false;
    CPressTracker press_;
    HCURSOR previousCursor_ = nullptr;
    bool cursorChanged_ = false;
};
