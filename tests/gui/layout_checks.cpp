#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "ui/controls/Control.h"
#include "ui/controls/Label.h"
#include "ui/controls/StaticBox.h"

#include <vector>

namespace {

std::string Describe(HWND hwnd) {
    wchar_t cls[64];
    GetClassNameW(hwnd, cls, 64);
    return Narrow(cls) + " \"" + Narrow(WindowText(hwnd)) + "\"";
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

void CheckLayout(CFrame& frame, const std::string& name) {
    std::vector<std::string> problems;
    const std::vector<HWND> all = AllDescendants(frame.GetHwnd());

    for (HWND hwnd : all) {
        if (!IsWindowVisible(hwnd)) {
            continue;
        }
        RECT mine{};
        GetWindowRect(hwnd, &mine);
        const HWND parent = GetParent(hwnd);
        RECT parentClient{};
        GetClientRect(parent, &parentClient);
        MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&parentClient), 2);
        if (!Inside(mine, parentClient)) {
            problems.push_back(Describe(hwnd) + " sticks out of its parent");
        }
        if (auto* label = dynamic_cast<CLabel*>(wxWindowImpl::FromHwnd(hwnd))) {
            const wxSize best = label->GetBestSize();
            RECT client{};
            GetClientRect(hwnd, &client);
            if (client.right < best.w || client.bottom < best.h) {
                problems.push_back(Describe(hwnd) + " is clipped");
            }
        }
        // Siblings above this one must not cover it, except where a framed box holds
        // its lines.
        for (HWND other = GetWindow(hwnd, GW_HWNDPREV); other != nullptr;
             other = GetWindow(other, GW_HWNDPREV)) {
            if (!IsWindowVisible(other)) {
                continue;
            }
            const bool thisIsBox =
                dynamic_cast<CStaticBox*>(wxWindowImpl::FromHwnd(hwnd)) != nullptr;
            const bool otherIsBox =
                dynamic_cast<CStaticBox*>(wxWindowImpl::FromHwnd(other)) != nullptr;
            RECT theirs{};
            RECT overlap{};
            GetWindowRect(other, &theirs);
            if (!IntersectRect(&overlap, &mine, &theirs)) {
                continue;
            }
            if (otherIsBox && Inside(mine, theirs)) {
                problems.push_back(Describe(hwnd) + " lies under the frame of " + Describe(other));
            } else if (thisIsBox && Inside(theirs, mine)) {
                continue;  // a framed control on top of its frame
            } else if (thisIsBox || otherIsBox) {
                problems.push_back(Describe(hwnd) + " crosses the frame of " + Describe(other));
            } else {
                problems.push_back(Describe(hwnd) + " overlaps " + Describe(other));
            }
        }
    }
    std::string detail;
    for (const std::string& p : problems) {
        detail += "\n    " + p;
    }
    Check(problems.empty(), name + ": nothing clipped, overlapping or outside", detail);
}
