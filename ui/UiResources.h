// Fonts and decoded bitmaps shared by the windows of the program.
//
// The owner of the top-level window (the main window, or a test program) creates one
// UiResources and hands it to the dialogs by reference; everything is released with
// it. Window thread only. COM must be initialised before the bitmaps are loaded.
#pragma once

#include "ui/GdiHandles.h"

#include <windows.h>

#include <map>

// Resource ids of the program's pictures ("JPEG" resources) and icon.
enum ResourceId : unsigned {
    kIconProgram = 103,
    kBitmapTopBarLeft = 105,
    kBitmapTopBarMiddle = 106,
    kBitmapAboutBanner = 107,
    kBitmapPreferencesBanner = 108,
    kBitmapButtonPreview = 109,
    kBitmapButtonReset = 110,
    kBitmapButtonPlain = 111,
    kBitmapButtonExit = 112,
    kBitmapBottomBarLeft = 113,
    kBitmapBottomBarMiddle = 114,
    kBitmapBottomBarRight = 115,
    kBitmapButtonCancel = 116,
    kBitmapButtonRebrand = 117,
    kBitmapStartPanel = 118,
    kBitmapCheckboxOn = 119,
    kBitmapCheckboxOff = 120,
    kBitmapButtonDisabled = 121,
    kBitmapValueUnchanged = 122,
    kBitmapValueEditing = 123,
    kBitmapValueChanged = 124,
    kBitmapProgressBlock = 125,
    kBitmapProgressBackground = 126,
    kBitmapListPanel = 127,
    kBitmapHeaderBand = 128,
    kBitmapKindLink = 129,
    kBitmapKindUrl = 130,
    kBitmapSortAscending = 131,
    kBitmapSortDescending = 132,
    kBitmapKindText = 133,
};

// Decodes the "JPEG" resource `id` of the executable into a 24-bit DIB section, or
// null when it is missing or cannot be decoded. The caller owns the bitmap.
HBITMAP LoadJpegResource(unsigned id);

// Size of a bitmap in pixels; 0 x 0 for null.
SIZE GetBitmapSize(HBITMAP bitmap);

class UiResources {
public:
    UiResources();
    UiResources(const UiResources&) = delete;
    UiResources& operator=(const UiResources&) = delete;

    HFONT GuiFont() const { return guiFont_; }  // DEFAULT_GUI_FONT, not owned
    HFONT BoldFont() const { return boldFont_.Get(); }
    HFONT UnderlinedFont() const { return underlinedFont_.Get(); }
    HFONT HeadingFont() const { return headingFont_.Get(); }
    // The bitmap decoded from resource `id`, loaded on first use; null when missing.
    HBITMAP Bitmap(unsigned id);

private:
    HFONT guiFont_;
    ScopedFont boldFont_;
    ScopedFont underlinedFont_;
    ScopedFont headingFont_;
    std::map<unsigned, ScopedBitmap> bitmaps_;
};
