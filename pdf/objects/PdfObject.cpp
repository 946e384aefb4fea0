#include "pdf/objects/PdfObject.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "pdf/objects/PdfExcpt.h"

namespace {
constexpr const char* kRenderLocation = "IPdfRenderable::Render()";
}  // namespace

// Containers render by appending to one growing string, so no child can ever
// write past an allocation whatever its bound says; the bounds remain estimates
// for callers that want to size things up front.
void IPdfRenderable::Render(unsigned char*& buffer, int& length) const {
    buffer = nullptr;
    length = 0;
    std::string out;
    try {
        AppendRendering(out);
    } catch (const std::bad_alloc&) {
        throw PdfExcpt(kRenderLocation, "Out of memory");
    } catch (const std::length_error&) {
        throw PdfExcpt(kRenderLocation, "Out of memory");
    }
    // The length crosses the interface as a signed 32-bit count.
    if (out.size() > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt(kRenderLocation, "Out of memory");
    }
    auto* bytes = static_cast<unsigned char*>(std::malloc(out.empty() ? 1 : out.size()));
    if (bytes == nullptr) {
        throw PdfExcpt(kRenderLocation, "Out of memory");
    }
    std::copy(out.begin(), out.end(), bytes);
    buffer = bytes;
    length = static_cast<int>(out.size());
}

int64_t SatAdd(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) {
        return INT64_MAX;
    }
    if (b < 0 && a < INT64_MIN - b) {
        return INT64_MIN;
    }
    return a + b;
}

int64_t SatMul(int64_t a, int64_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    const bool negative = (a < 0) != (b < 0);
    // Work on magnitudes in unsigned arithmetic: |INT64_MIN| does not fit int64_t.
    const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    const uint64_t limit =
        negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    if (ua > limit / ub) {
        return negative ? INT64_MIN : INT64_MAX;
    }
    const uint64_t product = ua * ub;
    if (negative) {
        return product == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                               : -static_cast<int64_t>(product);
    }
    return static_cast<int64_t>(product);
}
