// Replacement of marked text in the character records of a page, and the
// adjustment of underlines below it.
#include "pdf/content/TextReplace.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/Font.h"
#include "pdf/content/TextLayer.h"
#include "pdf/objects/Cp1252.h"

namespace {

constexpr const char* kReplaceLocation = "CPdfContentStream::ReplaceTaggedText";

// How far (in user space units) an underline may lie from the bottom of the
// replaced text and still be taken for its underline.
constexpr double kUnderlineReach = 3.0;

double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

// GetTaggedText numbers its results in the page text, so replacement reads
// the very same text: the text layer's reading order (CharRecordSortKeyOf).

// The normalised page text and, per character, the index of its record.
// The records themselves are not reordered: the strings are rebuilt from
// them in show order. Records a replacement made share the sort key of the
// record they were put before and all count, so that the page text holds
// exactly the replacement's characters there. Records already in key order
// (as most pages show their text) are read in one pass as they stand.
void ComposeText(const CPdfTextLayer& layer, std::wstring& text, std::vector<size_t>& recordOf) {
    const std::vector<CPdfCharRecord>& records = layer.GetRecords();
    const int rotation = layer.GetRotation();
    if (ComposeRecordText(records, rotation, nullptr, text, &recordOf)) {
        NormaliseText(text);
        return;
    }
    const std::vector<size_t> order = CharRecordKeyOrder(records, rotation);
    ComposeRecordText(records, rotation, &order, text, &recordOf);
    NormaliseText(text);
}

// A wide text for a message: Windows-1252 characters as they are, others as
// U+XXXX.
std::string Describe(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        std::string byte;
        if (WideToBytes(std::wstring(1, c), byte)) {
            out += byte;
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out;
}

// Sets a numeric operand to `value`, keeping its kind; false (nothing
// changed) when the value is not finite or an integer would leave the int
// range.
bool SetNumber(CPdfNumeric& number, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    if (number.IsInteger()) {
        const double truncated = std::trunc(value);
        if (truncated < static_cast<double>(INT_MIN) || truncated > static_cast<double>(INT_MAX)) {
            return false;
        }
        number.SetInt(static_cast<int>(truncated));
        return true;
    }
    number.SetReal(value);
    return true;
}

double ValueOf(const CPdfNumeric& number) {
    return number.IsInteger() ? static_cast<double>(number.GetInt()) : number.GetReal();
}

// The first `count` operands of `op` when all are numbers.
bool Operands(const CPdfOperator& op, int count, std::vector<CPdfNumeric*>& out) {
    out.clear();
    if (op.GetOperandCount() < count) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto* number = AsKind<CPdfNumeric>(op.GetOperand(i));
        if (number == nullptr || !std::isfinite(ValueOf(*number))) {
            return false;
        }
        out.push_back(number);
    }
    return true;
}

bool Between(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

CPdfTextReplacement ReplaceTaggedText(CPdfContentStream& stream, const std::wstring& find,
                                      const std::wstring& replacement, int positionHint) {
    CPdfTextReplacement result;
    CPdfTextLayer* layer = GetTextLayer(stream);
    if (layer == nullptr || find.empty()) {
        return result;
    }
    std::wstring wanted = find;
    NormaliseText(wanted);
    std::wstring text;
    std::vector<size_t> recordOf;
    ComposeText(*layer, text, recordOf);

    size_t at = std::wstring::npos;
    if (positionHint >= 0 && static_cast<size_t>(positionHint) <= text.size() &&
        text.compare(static_cast<size_t>(positionHint), wanted.size(), wanted) == 0) {
        at = static_cast<size_t>(positionHint);
    } else {
        at = text.find(wanted);
    }
    if (at == std::wstring::npos) {
        return result;
    }

    std::vector<CPdfCharRecord>& records = layer->GetRecords();
    const size_t startIndex = recordOf[at];
    const CPdfCharRecord& start = records[startIndex];
    const CPdfFont* font = start.font;

    // Code every new character first, so that a value the font cannot show
    // changes nothing.
    std::vector<CPdfCharRecord> made;
    made.reserve(replacement.size());
    std::wstring missing;
    double newWidth = 0;
    for (wchar_t c : replacement) {
        uint32_t code = 0;
        const PdfUnicode unicode = static_cast<PdfUnicode>(c);
        if (font == nullptr || !font->MapUnicodeToCode(&unicode, 1, &code) ||
            code > static_cast<uint32_t>(font->IsCIDFont() ? 0xFFFF : 0xFF)) {
            if (missing.find(c) == std::wstring::npos) {
                missing += c;
            }
            continue;
        }
        const double width = Finite(font->GetWidth(code) * start.height);
        CPdfCharRecord record;
        record.text.assign(1, static_cast<wchar_t>(code));
        record.code = code;
        record.replaced = true;
        record.cid = start.cid;
        record.operatorSerial = start.operatorSerial;
        record.stringIndex = start.stringIndex;
        record.charIndex = start.charIndex;
        record.arrayElement = start.arrayElement;
        record.font = start.font;
        record.page = start.page;
        record.height = start.height;
        // The sort key of the record it goes before, so that the page text
        // keeps the new characters in place.
        record.x0 = start.x0;
        record.y0 = start.y0;
        record.x1 = Finite(start.x0 + width);
        record.y1 = start.y1;
        newWidth = Finite(newWidth + width);
        made.push_back(std::move(record));
    }
    if (!missing.empty()) {
        throw PdfExcpt(kReplaceLocation, "The font of the marked text cannot show \"" +
                                             Describe(missing) + "\" of the value \"" +
                                             Describe(replacement) + "\"");
    }

    const double left = start.x0;
    const double bottom = start.y0;
    const double top = start.y1;
    double oldWidth = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        CPdfCharRecord& record = records[recordOf[at + i]];
        oldWidth = Finite(oldWidth + (record.x1 - record.x0));
        record.text.clear();
        record.replaced = true;
    }
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(startIndex),
                   std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));

    result.found = true;
    result.position = static_cast<int>(at);
    result.box = {left, bottom, Finite(left + newWidth), top,
                  left, bottom, Finite(left + oldWidth), top};
    return result;
}

void AdjustUnderlines(CPdfContentStream& stream, const std::array<double, 8>& box) {
    const double newLeft = box[0];
    const double newRight = box[2];
    const double d = (box[6] - box[4]) - (newRight - newLeft);
    if (!std::isfinite(d) || d == 0) {
        return;
    }
    const double y = box[1];
    CPdfTextLayer* layer = GetTextLayer(stream);
    const int rotation = layer != nullptr ? layer->GetRotation() : stream.GetRotation();
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        return;
    }

    double sx = 1;
    double sy = 1;
    std::vector<std::pair<double, double>> saved;
    bool haveCm = false;
    bool haveRef = false;
    double xr = 0;
    double yr = 0;
    std::vector<CPdfNumeric*> n;
    const int count = stream.GetOperatorCount();
    for (int i = 0; i < count; ++i) {
        CPdfOperator* op = stream.GetOperator(i);
        if (op == nullptr) {
            continue;
        }
        if (op->IsKeyword("q")) {
            saved.emplace_back(sx, sy);
        } else if (op->IsKeyword("Q")) {
            if (!saved.empty()) {
                sx = saved.back().first;
                sy = saved.back().second;
                saved.pop_back();
            }
        } else if (op->IsKeyword("cm")) {
            if (Operands(*op, 6, n)) {
                // Replaced, not multiplied: the heuristic reads each "cm" as
                // the scale of what follows.
                sx = ValueOf(*n[0]);
                sy = ValueOf(*n[3]);
                xr = ValueOf(*n[4]);
                yr = ValueOf(*n[5]);
                haveCm = true;
                haveRef = true;
            }
        } else if (op->IsKeyword("m")) {
            if (!haveCm && Operands(*op, 2, n)) {
                xr = ValueOf(*n[0]);
                yr = ValueOf(*n[1]);
                haveRef = true;
            }
        } else if (op->IsKeyword("re")) {
            if (!Operands(*op, 4, n)) {
                continue;
            }
            const double rx = ValueOf(*n[0]);
            const double ry = ValueOf(*n[1]);
            const double w = ValueOf(*n[2]);
            const double h = ValueOf(*n[3]);
            switch (rotation) {
            case 0:
                if (sx != 0 && Between(y - ry * sy, 0, kUnderlineReach)) {
                    SetNumber(*n[2], (w * sx - d) / sx);
                }
                break;
            case 180:
                if (sx != 0 && Between(y - ry * sy, -kUnderlineReach, 0)) {
                    SetNumber(*n[2], rx - (newLeft - (newRight - newLeft)) / sx);
                }
                break;
            case 270:
                if (sy != 0 && Between(y - rx * sx, 0, kUnderlineReach)) {
                    SetNumber(*n[3], (h * sy + d) / sy);
                }
                break;
            case 90:
                if (sy != 0 && Between(y - rx * sx, -kUnderlineReach, 0)) {
                    SetNumber(*n[3], (h * sy - d) / sy);
                }
                break;
            default:
                break;
            }
        } else if (op->IsKeyword("l")) {
            if (!haveRef || !Operands(*op, 2, n)) {
                continue;
            }
            const double x2 = ValueOf(*n[0]);
            const double y2 = ValueOf(*n[1]);
            switch (rotation) {
            case 0:
                if (Between(y - yr, 0, kUnderlineReach)) {
                    SetNumber(*n[0], x2 - d);
                }
                break;
            case 180:
                if (Between(y - yr, -kUnderlineReach, 0)) {
                    SetNumber(*n[0], x2 + d);
                }
                break;
            case 270:
                if (Between(y - xr, 0, kUnderlineReach)) {
                    SetNumber(*n[1], y2 + d);
                }
                break;
            case 90:
                if (Between(y - xr, -kUnderlineReach, 0)) {
                    SetNumber(*n[1], y2 - d);
                }
                break;
            default:
                break;
            }
        }
    }
}
