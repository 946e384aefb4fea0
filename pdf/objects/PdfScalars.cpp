// Null, boolean, numeric and indirect reference: construction, rendering and
// bounds. Their ParseFromBuf operations live with the buffer parser.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

#include "pdf/objects/PdfObjects.h"

namespace {

// Widest "%f" of a finite double: sign, 309 integer digits, point, six decimals.
constexpr size_t kRealTextSize = 400;
// The classic bound for numbers and references; it covers every integer form.
constexpr int64_t kNumericBound = 100;

// Formats a finite real as "%f" does in the C locale: six decimals, the
// exact value correctly rounded, "." as the separator whatever the process
// locale is.
size_t FormatReal(double value, char (&text)[kRealTextSize]) {
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc()) {
        // Not reachable for finite values (SetReal clamps); keep the output valid.
        text[0] = '0';
        text[1] = '\0';
        return 1;
    }
    *written.ptr = '\0';
    return static_cast<size_t>(written.ptr - text);
}

void AppendInt(std::string& out, int value) {
    char text[16];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    out.append(text, static_cast<size_t>(written.ptr - text));
}

}  // namespace

// ---------------------------------------------------------------- CPdfNull

IPdfObject* CPdfNull::Clone() const { return new CPdfNull(); }

void CPdfNull::AppendRendering(std::string& out) const { out += "null"; }

// ------------------------------------------------------------- CPdfBoolean

IPdfObject* CPdfBoolean::Clone() const { return new CPdfBoolean(m_value); }

void CPdfBoolean::AppendRendering(std::string& out) const { out += m_value ? "true" : "false"; }

// ------------------------------------------------------------- CPdfNumeric

CPdfNumeric* CPdfNumeric::CreateReal(double value) {
    auto* numeric = new CPdfNumeric();
    numeric->SetReal(value);
    return numeric;
}

IPdfObject* CPdfNumeric::Clone() const { return new CPdfNumeric(*this); }

void CPdfNumeric::SetInt(int value) {
    m_int = value;
    m_real = 0.0;
    m_isInteger = true;
}

// A numeral of a few hundred digits converts to infinity; "inf" or "nan" must
// never reach a file, an int conversion or an ordered container, so they are
// clamped here, the one place every real passes through. NaN has no sign worth
// keeping and becomes 0.
void CPdfNumeric::SetReal(double value) {
    if (std::isnan(value)) {
        value = 0.0;
    } else if (std::isinf(value)) {
        value = value > 0 ? DBL_MAX : -DBL_MAX;
    }
    m_real = value;
    m_int = 0;
    m_isInteger = false;
}

double CPdfNumeric::GetNumber() const {
    return m_real != 0.0 ? m_real : static_cast<double>(m_int);
}

int64_t CPdfNumeric::GetMaxRenderingLen() const {
    if (m_isInteger) {
        return kNumericBound;
    }
    char text[kRealTextSize];
    const auto n = static_cast<int64_t>(FormatReal(m_real, text));
    return n > kNumericBound ? n : kNumericBound;
}

void CPdfNumeric::AppendRendering(std::string& out) const {
    if (m_isInteger) {
        AppendInt(out, m_int);
        return;
    }
    char text[kRealTextSize];
    out.append(text, FormatReal(m_real, text));
}

// --------------------------------------------------------- CPdfIndirectRef

CPdfIndirectRef::CPdfIndirectRef(int objNum, int genNum) : m_objNum(objNum), m_genNum(genNum) {}

IPdfObject* CPdfIndirectRef::Clone() const { return new CPdfIndirectRef(GetObjNum(), GetGenNum()); }

int64_t CPdfIndirectRef::GetMaxRenderingLen() const { return kNumericBound; }

void CPdfIndirectRef::AppendRendering(std::string& out) const {
    AppendInt(out, GetObjNum());
    out += ' ';
    AppendInt(out, GetGenNum());
    out += " R";
}

void CPdfIndirectRef::Set(int objNum, int genNum) {
    m_objNum = objNum;
    m_genNum = genNum;
}
