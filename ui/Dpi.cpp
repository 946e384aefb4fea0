#include "ui/Dpi.h"

#include <windows.h>

int GetScreenDpi() {
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int ScaleForDpi(int pixels) { return MulDiv(pixels, GetScreenDpi(), 96); }
