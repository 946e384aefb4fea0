// Buffer parser: any bytes as the body of an indirect object. Parsing either
// fails with PdfExcpt or gives an object whose rendering stays within its
// bound and reads back to the same rendering (reals are written with six
// decimals, so the first write may round them; after it the text is a fixed
// point), that survives a deep copy, and that comes back unchanged from RC4
// encryption and decryption.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/objects_test_util.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::unique_ptr<CPdfIndirect> ParseIndirect(const std::string& text) {
    size_t consumed = 0;
    std::unique_ptr<CPdfIndirect> indirect(CPdfIndirect::ParseFromBuf(
        1, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
    indirect->InternalParse();
    return indirect;
}

// Each ParseFromBuf straight on the input, which libFuzzer hands over in a
// buffer of its exact size: a read past the end is reported by ASan.
template <class T> void ParseDirectly(const uint8_t* data, size_t size) {
    try {
        size_t consumed = 0;
        std::unique_ptr<T> object(T::ParseFromBuf(data, size, consumed));
        Check(consumed <= size);
    } catch (const PdfExcpt&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using objects_test::RenderOf;
    using objects_test::SameObject;

    ParseDirectly<CPdfNull>(data, size);
    ParseDirectly<CPdfBoolean>(data, size);
    ParseDirectly<CPdfNumeric>(data, size);
    ParseDirectly<CPdfIndirectRef>(data, size);
    ParseDirectly<CPdfName>(data, size);
    ParseDirectly<CPdfString>(data, size);
    ParseDirectly<CPdfArray>(data, size);
    ParseDirectly<CPdfDictionary>(data, size);
    ParseDirectly<CPdfStream>(data, size);
    size_t consumed = 0;
    const std::unique_ptr<IPdfObject> tentative(
        CPdfIndirectRef::ParseFromBuf(data, size, consumed, true));  // never throws

    // The body sits in a buffer of its own exact size inside CPdfIndirect.
    const std::string text =
        "1 0 obj\n" + std::string(reinterpret_cast<const char*>(data), size) + "\nendobj";
    std::unique_ptr<CPdfIndirect> first;
    try {
        first = ParseIndirect(text);
    } catch (const PdfExcpt&) {
        return 0;
    }

    // From here on nothing may fail: the engine must read what it writes.
    const std::string rendered = RenderOf(*first);
    Check(first->GetMaxRenderingLen() >= static_cast<int64_t>(rendered.size()));
    std::unique_ptr<CPdfIndirect> second;
    try {
        second = ParseIndirect(rendered);
    } catch (const PdfExcpt&) {
        std::abort();
    }
    Check(RenderOf(*second) == rendered);

    std::unique_ptr<IPdfObject> copy(first->GetDirect()->Clone());
    Check(SameObject(first->GetDirect(), copy.get()));

    const unsigned char key[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    first->Crypt(key, 5, kCryptRC4, 0, 0, 1, true);
    first->Crypt(key, 5, kCryptRC4, 0, 0, 1, false);
    Check(SameObject(copy.get(), first->GetDirect()));
    return 0;
}
