// Helpers shared by the font classes: resolved, finite values out of font
// dictionaries. Internal to pdf/content.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/content/ObjectResolver.h"
#include "pdf/objects/PdfObjects.h"

namespace font_internal {

// `value` when finite, else 0: nothing non-finite reaches widths or positions.
double Finite(double value);
// Rounds toward zero and clamps into the int / int64 range (non-finite -> 0).
int ClampToInt(double value);
int64_t ClampToInt64(double value);

// A number, directly or through references.
bool GetNumber(IPdfObjectResolver* resolver, IPdfObject* object, double* value);
bool LookupNumber(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key,
                  double* value);
// A name's bytes, directly or through references.
bool LookupName(IPdfObjectResolver* resolver, const CPdfDictionary& dict, const char* key,
                std::string* value);

// The stream's data decoded through its filters (decoded in place once, as
// every reader of the document's streams does). Throws the decoder's PdfExcpt.
void DecodeStream(CPdfStream& stream);

}  // namespace font_internal
