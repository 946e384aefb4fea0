// The operator handlers and the table that dispatches to them.
//
// Only what places text is tracked: the CTM ("cm", "q", "Q"), the text
// matrix and text position (BT, Tm, Td, TD, T*, ', "), the text state (Tc,
// Tw, TL, Tf) and the shown strings (Tj, ', ", TJ). A few line parameters are
// stored and otherwise unused; every other operator is carried unchanged.
//
// Operands: a missing or non-numeric operand of a state operator leaves that
// state value unchanged; a show-text operator whose string operand is missing
// or of the wrong kind shows nothing. Every value stored is clamped into
// +-kMaxCoordinate, so later arithmetic (positions, advances, sort keys)
// never meets an infinity or a NaN.
#include "pdf/content/OperatorTable.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "pdf/content/ContentStream.h"

namespace {

constexpr const char* kExecuteLocation = "ExecuteOperator";

double Clamp(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    if (value > kMaxCoordinate) {
        return kMaxCoordinate;
    }
    if (value < -kMaxCoordinate) {
        return -kMaxCoordinate;
    }
    return value;
}

// "number": an integer's integer value, a real's real value.
bool NumberOperand(const CPdfOperator& op, int index, double* value) {
    const auto* numeric = AsKind<CPdfNumeric>(op.GetOperand(index));
    if (numeric == nullptr) {
        return false;
    }
    *value = numeric->IsInteger() ? static_cast<double>(numeric->GetInt()) : numeric->GetReal();
    return true;
}

// "integer": a real is truncated toward zero (into the int range).
bool IntegerOperand(const CPdfOperator& op, int index, int* value) {
    const auto* numeric = AsKind<CPdfNumeric>(op.GetOperand(index));
    if (numeric == nullptr) {
        return false;
    }
    if (numeric->IsInteger()) {
        *value = numeric->GetInt();
        return true;
    }
    const double real = numeric->GetReal();
    if (std::isnan(real)) {
        *value = 0;
    } else if (real >= static_cast<double>(INT_MAX)) {
        *value = INT_MAX;
    } else if (real <= static_cast<double>(INT_MIN)) {
        *value = INT_MIN;
    } else {
        *value = static_cast<int>(real);
    }
    return true;
}

// The first six operands as numbers, all or nothing.
bool MatrixOperands(const CPdfOperator& op, double (&m)[6]) {
    for (int i = 0; i < 6; ++i) {
        if (!NumberOperand(op, i, &m[i])) {
            return false;
        }
        m[i] = Clamp(m[i]);
    }
    return true;
}

CPdfGraphicsState& State(CPdfContentStream& stream) { return *stream.GetGraphicsState(); }

void MoveText(CPdfGraphicsState& gs, double dx, double dy) {
    gs.tx = Clamp(gs.tx + dx);
    gs.ty = Clamp(gs.ty + dy);
    gs.UpdatePoint();
}

void NextLine(CPdfGraphicsState& gs) {
    gs.ty = Clamp(gs.ty - gs.leading);
    gs.UpdatePoint();
}

void ShowOperand(CPdfContentStream& stream, CPdfOperator& op, int index) {
    if (auto* text = AsKind<CPdfString>(op.GetOperand(index))) {
        stream.ShowString(*text, -1);
    }
}

// ------------------------------------------------------------------ handlers

void OpSave(CPdfContentStream& stream, CPdfOperator&) { stream.PushGraphicsState(); }

void OpRestore(CPdfContentStream& stream, CPdfOperator&) { stream.PopGraphicsState(); }

// CTM := M x CTM (ISO 32000-1 8.3.4, row vectors).
void OpConcat(CPdfContentStream& stream, CPdfOperator& op) {
    double m[6];
    if (!MatrixOperands(op, m)) {
        return;
    }
    auto& ctm = State(stream).ctm;
    const std::array<double, 6> old = ctm;
    ctm[0] = Clamp(m[0] * old[0] + m[1] * old[2]);
    ctm[1] = Clamp(m[0] * old[1] + m[1] * old[3]);
    ctm[2] = Clamp(m[2] * old[0] + m[3] * old[2]);
    ctm[3] = Clamp(m[2] * old[1] + m[3] * old[3]);
    ctm[4] = Clamp(m[4] * old[0] + m[5] * old[2] + old[4]);
    ctm[5] = Clamp(m[4] * old[1] + m[5] * old[3] + old[5]);
}

void OpLineWidth(CPdfContentStream& stream, CPdfOperator& op) {
    double value;
    if (NumberOperand(op, 0, &value)) {
        State(stream).lineWidth = Clamp(value);
    }
}

void OpFlatness(CPdfContentStream& stream, CPdfOperator& op) {
    IntegerOperand(op, 0, &State(stream).flatness);
}

void OpLineJoin(CPdfContentStream& stream, CPdfOperator& op) {
    IntegerOperand(op, 0, &State(stream).lineJoin);
}

void OpLineCap(CPdfContentStream& stream, CPdfOperator& op) {
    IntegerOperand(op, 0, &State(stream).lineCap);
}

void OpMiterLimit(CPdfContentStream& stream, CPdfOperator& op) {
    double value;
    if (NumberOperand(op, 0, &value)) {
        State(stream).miterLimit = Clamp(value);
    }
}

void OpBeginText(CPdfContentStream& stream, CPdfOperator&) {
    CPdfGraphicsState& gs = State(stream);
    gs.textMatrix = {1, 0, 0, 1, 0, 0};
    gs.tx = 0;
    gs.ty = 0;
    gs.x = gs.textMatrix[4];
    gs.y = gs.textMatrix[5];
}

void OpTextMatrix(CPdfContentStream& stream, CPdfOperator& op) {
    double m[6];
    if (!MatrixOperands(op, m)) {
        return;
    }
    CPdfGraphicsState& gs = State(stream);
    for (size_t i = 0; i < 6; ++i) {
        gs.textMatrix[i] = m[i];
    }
    gs.tx = 0;
    gs.ty = 0;
    gs.x = gs.textMatrix[4];
    gs.y = gs.textMatrix[5];
}

void OpMoveText(CPdfContentStream& stream, CPdfOperator& op) {
    double dx;
    double dy;
    if (NumberOperand(op, 0, &dx) && NumberOperand(op, 1, &dy)) {
        MoveText(State(stream), Clamp(dx), Clamp(dy));
    }
}

void OpMoveTextSetLeading(CPdfContentStream& stream, CPdfOperator& op) {
    double dx;
    double dy;
    if (NumberOperand(op, 0, &dx) && NumberOperand(op, 1, &dy)) {
        CPdfGraphicsState& gs = State(stream);
        gs.leading = Clamp(-dy);
        MoveText(gs, Clamp(dx), Clamp(dy));
    }
}

void OpNextLine(CPdfContentStream& stream, CPdfOperator&) { NextLine(State(stream)); }

void OpLeading(CPdfContentStream& stream, CPdfOperator& op) {
    double value;
    if (NumberOperand(op, 0, &value)) {
        State(stream).leading = Clamp(value);
    }
}

void OpCharSpacing(CPdfContentStream& stream, CPdfOperator& op) {
    double value;
    if (NumberOperand(op, 0, &value)) {
        State(stream).charSpacing = Clamp(value);
    }
}

void OpWordSpacing(CPdfContentStream& stream, CPdfOperator& op) {
    double value;
    if (NumberOperand(op, 0, &value)) {
        State(stream).wordSpacing = Clamp(value);
    }
}

// An unknown resource name changes neither font nor size.
void OpFont(CPdfContentStream& stream, CPdfOperator& op) {
    const auto* name = AsKind<CPdfName>(op.GetOperand(0));
    if (name == nullptr) {
        return;
    }
    CPdfFont* font = stream.FindFont(name->GetBytes());
    if (font == nullptr) {
        return;
    }
    CPdfGraphicsState& gs = State(stream);
    gs.font = font;
    double size;
    if (NumberOperand(op, 1, &size)) {
        gs.fontSize = Clamp(size);
    }
}

void OpShow(CPdfContentStream& stream, CPdfOperator& op) { ShowOperand(stream, op, 0); }

void OpNextLineShow(CPdfContentStream& stream, CPdfOperator& op) {
    NextLine(State(stream));
    ShowOperand(stream, op, 0);
}

// aw ac string " (ISO 32000-1 9.4.3): Tw := aw, Tc := ac, then as "'".
void OpSpacingNextLineShow(CPdfContentStream& stream, CPdfOperator& op) {
    CPdfGraphicsState& gs = State(stream);
    double value;
    if (NumberOperand(op, 0, &value)) {
        gs.wordSpacing = Clamp(value);
    }
    if (NumberOperand(op, 1, &value)) {
        gs.charSpacing = Clamp(value);
    }
    NextLine(gs);
    ShowOperand(stream, op, 2);
}

// Numbers inside the array do not move the text position (kept behaviour);
// elements other than strings are skipped.
void OpShowArray(CPdfContentStream& stream, CPdfOperator& op) {
    auto* array = AsKind<CPdfArray>(op.GetOperand(0));
    if (array == nullptr) {
        return;
    }
    stream.SetInsideArray(true);
    const int count = array->GetCount();
    for (int i = 0; i < count; ++i) {
        if (auto* text = AsKind<CPdfString>(array->GetAt(i))) {
            stream.ShowString(*text, stream.GetArrayElementCounter());
            stream.CountArrayElement();
        }
    }
    stream.SetInsideArray(false);
}

// ISO 32000-1 Table A.1, in unsigned byte order.
constexpr COperatorEntry kOperatorTable[] = {
    {"\"", OpSpacingNextLineShow},
    {"'", OpNextLineShow},
    {"B", nullptr},
    {"B*", nullptr},
    {"BDC", nullptr},
    {"BI", nullptr},
    {"BMC", nullptr},
    {"BT", OpBeginText},
    {"BX", nullptr},
    {"CS", nullptr},
    {"DP", nullptr},
    {"Do", nullptr},
    {"EI", nullptr},
    {"EMC", nullptr},
    {"ET", nullptr},
    {"EX", nullptr},
    {"F", nullptr},
    {"G", nullptr},
    {"ID", nullptr},
    {"J", OpLineCap},
    {"K", nullptr},
    {"M", OpMiterLimit},
    {"MP", nullptr},
    {"Q", OpRestore},
    {"RG", nullptr},
    {"S", nullptr},
    {"SC", nullptr},
    {"SCN", nullptr},
    {"T*", OpNextLine},
    {"TD", OpMoveTextSetLeading},
    {"TJ", OpShowArray},
    {"TL", OpLeading},
    {"Tc", OpCharSpacing},
    {"Td", OpMoveText},
    {"Tf", OpFont},
    {"Tj", OpShow},
    {"Tm", OpTextMatrix},
    {"Tr", nullptr},
    {"Ts", nullptr},
    {"Tw", OpWordSpacing},
    {"Tz", nullptr},
    {"W", nullptr},
    {"W*", nullptr},
    {"b", nullptr},
    {"b*", nullptr},
    {"c", nullptr},
    {"cm", OpConcat},
    {"cs", nullptr},
    {"d", nullptr},
    {"d0", nullptr},
    {"d1", nullptr},
    {"f", nullptr},
    {"f*", nullptr},
    {"g", nullptr},
    {"gs", nullptr},
    {"h", nullptr},
    {"i", OpFlatness},
    {"j", OpLineJoin},
    {"k", nullptr},
    {"l", nullptr},
    {"m", nullptr},
    {"n", nullptr},
    {"q", OpSave},
    {"re", nullptr},
    {"rg", nullptr},
    {"ri", nullptr},
    {"s", nullptr},
    {"sc", nullptr},
    {"scn", nullptr},
    {"sh", nullptr},
    {"v", nullptr},
    {"w", OpLineWidth},
    {"y", nullptr},
};

constexpr int kOperatorCount = static_cast<int>(sizeof(kOperatorTable) / sizeof(kOperatorTable[0]));
static_assert(kOperatorCount == 73, "ISO 32000-1 Table A.1 has 73 operators");

// A keyword of one to three bytes, none of them NUL, packed into an integer
// whose order is the keywords' unsigned byte order (a shorter keyword comes
// before the longer ones it begins); 0 for any other keyword. Every operator
// has such a keyword.
constexpr uint32_t PackKeyword(const char* bytes, size_t length) {
    if (length == 0 || length > 3) {
        return 0;
    }
    uint32_t packed = 0;
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t byte = i < length ? static_cast<unsigned char>(bytes[i]) : 0;
        if (i < length && byte == 0) {
            return 0;
        }
        packed |= byte << (24 - 8 * i);
    }
    return packed;
}

// The table's keywords packed, in the table's order (which the packing
// keeps).
struct CPackedKeywords {
    uint32_t codes[kOperatorCount] = {};
    constexpr CPackedKeywords() {
        for (int i = 0; i < kOperatorCount; ++i) {
            const char* keyword = kOperatorTable[i].keyword;
            codes[i] = PackKeyword(keyword, std::char_traits<char>::length(keyword));
        }
    }
};

constexpr bool PackedInOrder(const CPackedKeywords& packed) {
    for (int i = 0; i < kOperatorCount; ++i) {
        if (packed.codes[i] == 0 || (i > 0 && packed.codes[i] <= packed.codes[i - 1])) {
            return false;
        }
    }
    return true;
}

constexpr CPackedKeywords kPackedKeywords;
static_assert(PackedInOrder(kPackedKeywords),
              "every operator keyword packs, in the order of the table");

}  // namespace

const COperatorEntry* FindOperatorEntry(const std::string& keyword) {
    const uint32_t packed = PackKeyword(keyword.data(), keyword.size());
    if (packed == 0) {
        return nullptr;
    }
    int low = 0;
    int high = kOperatorCount - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const uint32_t code = kPackedKeywords.codes[mid];
        if (code == packed) {
            return &kOperatorTable[mid];
        }
        if (packed < code) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return nullptr;
}

int GetOperatorTableSize() { return kOperatorCount; }

const COperatorEntry& GetOperatorEntry(int index) {
    return kOperatorTable[static_cast<size_t>(index)];
}

void CPdfContentStream::ExecuteOperator(CPdfOperator& op) {
    if (m_states.empty()) {
        throw PdfExcpt(kExecuteLocation, "Content stream is not being processed");
    }
    const COperatorEntry* entry = FindOperatorEntry(op.GetKeyword());
    if (entry == nullptr) {
        throw PdfExcpt(kExecuteLocation, "Unknown operator");
    }
    m_currentOperator = &op;
    m_currentSerial = op.GetSerial();
    if (entry->handler != nullptr) {
        entry->handler(*this, op);
    }
}
