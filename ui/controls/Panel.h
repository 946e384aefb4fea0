// A plain container: paints only its background, transparent or with a brush, and
// lets its children and its sizer do the rest.
#pragma once

#include "ui/controls/Control.h"

class CPanel : public CControl {
public:
    wxSize ComputeBestSize() const override { return {0, 0}; }

protected:
    const wchar_t* ClassName() const override { return L"KestrovaPanel"; }
};
