#include "ui/UiResources.h"

#include <ole2.h>
#include <olectl.h>

#include <cstring>
#include <memory>

namespace {

template <typename T> struct ComRelease {
    void operator()(T* p) const { p->Release(); }
};

// Copies any bitmap into a new 24-bit DIB section. OleLoadPicture hands out 32-bit
// pixels whose unused byte is 0xFF, which no TransparentBlt colour key matches, and
// the picture object owns (and frees) its bitmap.
HBITMAP CopyTo24Bit(HBITMAP source) {
    BITMAP info{};
    if (GetObjectW(source, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        return nullptr;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = info.bmWidth;
    bi.bmiHeader.biHeight = info.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy == nullptr) {
        return nullptr;
    }
    ScopedMemoryDC from(nullptr);
    ScopedMemoryDC to(nullptr);
    {
        ScopedSelect selectFrom(from.Get(), source);
        ScopedSelect selectTo(to.Get(), copy);
        BitBlt(to.Get(), 0, 0, info.bmWidth, info.bmHeight, from.Get(), 0, 0, SRCCOPY);
    }
    return copy;
}

HFONT CopyFont(HFONT base, LONG weight, BYTE underline, int heightPercent) {
    LOGFONTW lf{};
    GetObjectW(base, sizeof lf, &lf);
    lf.lfWeight = weight;
    lf.lfUnderline = underline;
    lf.lfHeight = MulDiv(lf.lfHeight, heightPercent, 100);
    return CreateFontIndirectW(&lf);
}

}  // namespace

HBITMAP LoadJpegResource(unsigned id) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"JPEG");
    if (found == nullptr) {
        return nullptr;
    }
    const DWORD size = SizeofResource(module, found);
    const void* data = LockResource(LoadResource(module, found));
    if (data == nullptr || size == 0) {
        return nullptr;
    }
    // The stream takes the memory over (fDeleteOnRelease).
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) {
        return nullptr;
    }
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, data, size);
    GlobalUnlock(memory);
    IStream* rawStream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &rawStream))) {
        GlobalFree(memory);
        return nullptr;
    }
    std::unique_ptr<IStream, ComRelease<IStream>> stream(rawStream);

    IPicture* rawPicture = nullptr;
    if (FAILED(OleLoadPicture(stream.get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&rawPicture))) ||
        rawPicture == nullptr) {
        return nullptr;
    }
    std::unique_ptr<IPicture, ComRelease<IPicture>> picture(rawPicture);
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Handle(&handle)) || handle == 0) {
        return nullptr;
    }
    return CopyTo24Bit(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)));
}

SIZE GetBitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) {
        return {0, 0};
    }
    return {info.bmWidth, info.bmHeight};
}

UiResources::UiResources()
    : guiFont_(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))),
      boldFont_(CopyFont(guiFont_, FW_BOLD, FALSE, 100)),
      underlinedFont_(CopyFont(guiFont_, FW_NORMAL, TRUE, 100)),
      headingFont_(CopyFont(guiFont_, FW_BOLD, FALSE, 150)) {}

HBITMAP UiResources::Bitmap(unsigned id) {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) {
        it = bitmaps_.emplace(id, ScopedBitmap(LoadJpegResource(id))).first;
    }
    return it->second.Get();
}
