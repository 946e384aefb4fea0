// Content streams: any bytes as a page's decoded content. Parsing either fails
// with PdfExcpt or gives a stream whose rendering parses back to the same
// rendering (reals are written with six decimals, so the first rendering may
// round them; after it the text is a fixed point), stays within its bound,
// survives a deep copy, and comes back from processing against a page with
// fonts (and a text sink that checks every shown string) unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "pdf/content/ContentStream.h"
#include "tests/pdf/content/content_test_util.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Checks the pairing the stream promises its sink: indices in order, each
// string the operand of an operator of the stream.
class CCheckingSink : public IPdfTextSink {
public:
    void BeginContent(const CPdfContentStream&) override { m_next = 0; }
    void ShowString(const CPdfContentStream& stream, const CPdfGraphicsState& state,
                    const CPdfShownString& shown) override {
        Check(shown.stringIndex == m_next++);
        Check(stream.GetShownString(shown.stringIndex)->text == shown.text);
        Check(shown.op != nullptr && shown.operatorSerial == shown.op->GetSerial());
        // Nothing the state holds is infinite or NaN.
        const double values[] = {state.x, state.y, state.tx, state.ty, state.fontSize,
                                 state.charSpacing, state.wordSpacing, state.leading};
        for (double v : values) {
            Check(v >= -kMaxCoordinate && v <= kMaxCoordinate);
        }
        for (size_t i = 0; i < 6; ++i) {
            Check(state.ctm[i] >= -kMaxCoordinate && state.ctm[i] <= kMaxCoordinate);
            Check(state.textMatrix[i] >= -kMaxCoordinate && state.textMatrix[i] <= kMaxCoordinate);
        }
    }
    void WriteBackStrings(const CPdfContentStream&) override {}
    std::unique_ptr<IPdfTextSink> CreateEmpty() const override {
        return std::make_unique<CCheckingSink>();
    }

private:
    int m_next = 0;
};

std::string RenderedOrEmpty(const CPdfContentStream& stream, bool* ok) {
    try {
        *ok = true;
        return content_test::RenderUnchanged(stream);
    } catch (const PdfExcpt&) {
        *ok = false;  // only "Out of memory" is possible
        return std::string();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static content_test::CFakeSource* source = [] {
        auto* s = new content_test::CFakeSource();
        content_test::AddStandardPage(*s);
        return s;
    }();

    std::unique_ptr<CPdfContentStream> stream;
    try {
        size_t consumed = 0;
        stream.reset(CPdfContentStream::ParseFromBuf(data, size, consumed, 1));
        Check(consumed <= size);
    } catch (const PdfExcpt&) {
        return 0;
    }
    stream->SetPageNumber(1);
    bool ok = false;
    const std::string first = RenderedOrEmpty(*stream, &ok);
    if (!ok) {
        return 0;
    }
    Check(static_cast<int64_t>(first.size()) <= stream->GetMaxRenderingLen());

    stream->SetTextSink(std::make_unique<CCheckingSink>());
    bool processed = true;
    try {
        stream->ProcessedContent(source);
    } catch (const PdfExcpt&) {
        processed = false;
    }
    Check(stream->GetGraphicsState() == nullptr);
    Check(content_test::Render(*stream) == first);

    const std::unique_ptr<IPdfObject> copy(stream->Clone());
    Check(content_test::RenderUnchanged(*static_cast<CPdfContentStream*>(copy.get())) == first);

    // The rendering is content syntax that reads back to itself. One
    // exception: where an inline image ends depends on the token after its
    // "EI", and comments and stray delimiters there are not written back. The
    // token behind them can then only make a difference (or a parse error)
    // when it is a keyword no content may hold, so the stream cannot be
    // processed and is never written back.
    std::string second;
    try {
        second = content_test::RenderUnchanged(*content_test::Parse(first));
    } catch (const PdfExcpt&) {
        second = "(failed)";
    }
    if (second != first) {
        bool hasImage = false;
        for (int i = 0; i < stream->GetOperatorCount(); ++i) {
            hasImage = hasImage || stream->GetOperator(i)->GetKeyword() == "BI";
        }
        Check(!processed && hasImage);
    }
    return 0;
}
