// The embedded font program readers over arbitrary bytes: the Type 1 header
// scan and the compact-font reader directly, then a simple font built with
// the bytes as its Type 1 (FontFile) and compact (FontFile3 /Type1C)
// program, whose 256 codes are decoded. Only PdfExcpt may leave the fonts.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pdf/content/Font.h"
#include "pdf/content/FontFile.h"
#include "pdf/content/ObjectResolver.h"
#include "pdf/objects/PdfExcpt.h"
#include "pdf/objects/PdfObjects.h"

namespace {

class CProgramDocument : public IPdfObjectResolver {
public:
    CProgramDocument(const uint8_t* data, size_t size, bool compact) {
        auto* descriptor = new CPdfDictionary();
        descriptor->Set(compact ? "FontFile3" : "FontFile", new CPdfIndirectRef(3, 0));
        descriptor->Set("Flags", new CPdfNumeric(4));
        m_font.Set("Subtype", new CPdfName("Type1"));
        m_font.Set("BaseFont", new CPdfName("ABCDEF+Fuzz"));
        m_font.Set("FontDescriptor", descriptor);
        if (compact) {
            m_program.GetDictionary().Set("Subtype", new CPdfName("Type1C"));
        }
        m_program.SetDataCopy(data, size);
    }
    IPdfObject* GetObject(int objNum, int genNum) override {
        return objNum == 3 && genNum == 0 ? &m_program : nullptr;
    }
    CPdfDictionary& Font() { return m_font; }

private:
    CPdfDictionary m_font;
    CPdfStream m_program;
};

void BuildFont(const uint8_t* data, size_t size, bool compact) {
    CProgramDocument document(data, size, compact);
    try {
        std::unique_ptr<CPdfFont> font =
            CPdfFont::Create(&document, "F1", CPdfIndirectRef(1, 0), document.Font());
        PdfUnicode unicode[kMaxUnicodePerCode];
        for (int code = 0; code < 256; ++code) {
            const unsigned char byte = static_cast<unsigned char>(code);
            uint32_t decoded = 0;
            int count = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            font->GetNextChar(&byte, 1, &decoded, unicode, kMaxUnicodePerCode, &count, &dx, &dy, &ox,
                              &oy);
            font->GetCharName(decoded);
        }
    } catch (const PdfExcpt&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFoFiType1 type1(data, size);
    type1.Parse();
    CFoFiType1C compact(data, size);
    compact.Parse();
    BuildFont(data, size, false);
    BuildFont(data, size, true);
    return 0;
}
