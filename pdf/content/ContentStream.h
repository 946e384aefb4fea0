// A page's content (ISO 32000-1 7.8.2): the decoded, joined content streams
// of one page parsed into a flat list of operators, executed once against the
// page to place every shown string, and written back to content syntax.
//
// Calling order: ParseFromBuf, SetPageNumber, ProcessedContent, then any
// number of searches and replacements through the attached text sink, then
// Render (which first lets the sink write its replacements back into the
// string operands) or RenderUnchanged.
//
// Nothing is drawn: execution tracks only what places text (the text and
// graphics state of ISO 32000-1 8.4 and 9.3, as far as positions need it)
// and hands every shown string to the text sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/ObjectResolver.h"
#include "pdf/content/Operator.h"
#include "pdf/objects/PdfObjects.h"

class CPdfContentStream;
class CPdfDocument;
class CPdfFont;
class CPdfFontCollection;

// Longest chain of saved graphics states kept: "q" beyond it is only counted
// (and the matching "Q" uncounted), so that a stream of millions of "q" does
// not hold millions of states. ISO 32000-1 Annex C suggests 28 levels; real
// producers stay far below this.
constexpr int kMaxSavedStates = 1024;

// Most objects (operators, operands and the elements of array and dictionary
// operands) one content stream may parse into. Each costs a heap object of
// some 50-100 bytes; this bounds the memory of a page whatever its decoded
// size (a page near the cap holds some 20 MB of content).
constexpr int64_t kMaxContentTokens = int64_t{1} << 22;

// Every coordinate, matrix entry, spacing and size the state holds lies
// within +-kMaxCoordinate (non-finite values become 0), so nothing derived
// from them is infinite or NaN.
constexpr double kMaxCoordinate = 1e10;

// The graphics and text state one "q" level holds.
struct CPdfGraphicsState {
    // Text position mapped through the text matrix (text space to user space).
    double x = 0;
    double y = 0;
    // Text position in text space.
    double tx = 0;
    double ty = 0;
    // Current transformation matrix [a b c d e f].
    std::array<double, 6> ctm = {1, 0, 0, -1, 0, 0};
    CPdfFont* font = nullptr;  // not owned
    double fontSize = 0;
    // Text matrix [a b c d e f].
    std::array<double, 6> textMatrix = {1, 0, 0, 1, 0, 0};
    double charSpacing = 0;  // Tc
    double wordSpacing = 0;  // Tw
    double leading = 0;      // TL
    // Stored by their operators, read by nothing else.
    double lineWidth = 0;
    int flatness = 0;
    int lineJoin = 0;
    int lineCap = 0;
    double miterLimit = 0;

    // The text matrix applied to (tx, ty) gives (x, y).
    void UpdatePoint();
};

// The initial CTM for a page rotation in degrees: 90 [0 -1 1 0 0 0], 180
// [-1 0 0 1 0 0], 270 [0 -1 -1 0 0 0], anything else [1 0 0 -1 0 0].
std::array<double, 6> InitialCtm(int rotation);

// One node of the font table chain: the fonts of one resources dictionary.
struct CPdfFontTable {
    CPdfFontTable(std::unique_ptr<CPdfFontCollection> fonts, std::unique_ptr<CPdfFontTable> next);
    ~CPdfFontTable();
    CPdfFontTable(const CPdfFontTable&) = delete;
    CPdfFontTable& operator=(const CPdfFontTable&) = delete;

    std::unique_ptr<CPdfFontCollection> fonts;  // may be null (no /Font)
    std::unique_ptr<CPdfFontTable> next;
};

// Where ProcessedContent finds its page. The document is adapted to this
// (ProcessedContent(CPdfDocument*)); tests supply pages directly. Fonts keep
// the source as their resolver, so it must outlive the stream's fonts.
class IPdfContentSource : public IPdfObjectResolver {
public:
    // The page dictionary of 1-based `pageNumber` and its effective /Rotate;
    // null when there is no such page.
    virtual CPdfDictionary* FindPage(int pageNumber, int* rotate) = 0;
};

// A page's resources read ahead of its processing: the page's rotation and
// its fonts, or the error reading them raised. Reading them is the only part
// of processing that touches the document, so a page prepared on the
// thread that owns the document can be parsed and processed on another.
struct CPdfPreparedPage {
    CPdfPreparedPage();
    CPdfPreparedPage(CPdfPreparedPage&&) noexcept;
    CPdfPreparedPage& operator=(CPdfPreparedPage&&) noexcept;
    ~CPdfPreparedPage();

    CPdfDocument* document = nullptr;
    int pageNumber = 0;
    int rotation = 0;
    // The resolver the fonts were made with (adopted by the stream).
    std::unique_ptr<IPdfContentSource> source;
    std::unique_ptr<CPdfFontCollection> fonts;
    // What reading the resources raised; processing raises it at the point
    // where it would have read them.
    std::exception_ptr error;
};

// A string a show-text operator shows: the operand of "Tj", "'" or the
// double-quote operator, or a string element of a "TJ" array.
struct CPdfShownString {
    // The operand itself (owned by its operator, which the stream owns).
    CPdfString* text = nullptr;
    // Position in show order within the stream, from 0.
    int stringIndex = 0;
    // Inside "TJ": the number of strings of that array shown before this one;
    // -1 outside "TJ".
    int arrayElement = -1;
    // The showing operator and its serial number.
    const CPdfOperator* op = nullptr;
    int operatorSerial = 0;
};

// The text layer's hook into execution and rendering. The stream calls it;
// the text layer keeps the character records.
//
// Pairing between strings and records is the stream's: every string shown
// gets the next string index (also with no current font, also when the sink
// makes no records for it), and GetShownString(i) is the operand shown with
// index i. A string never shown (an extra operand, an operator with a
// malformed operand list) has no index and is never handed to the sink.
class IPdfTextSink {
public:
    virtual ~IPdfTextSink() = default;
    // ProcessedContent starts: forget the records and the run state of any
    // earlier run.
    virtual void BeginContent(const CPdfContentStream& stream) = 0;
    // One string shown with the state it is shown in; `state.font` may be
    // null (no "Tf" yet, or only unknown resource names). The string is the
    // stream's operand: the sink must not change it here.
    virtual void ShowString(const CPdfContentStream& stream, const CPdfGraphicsState& state,
                            const CPdfShownString& shown) = 0;
    // Run by Render before serialising: rewrite the shown strings (through
    // stream.GetShownString) that hold replaced text; every other string must
    // stay byte-identical.
    virtual void WriteBackStrings(const CPdfContentStream& stream) = 0;
    // An empty sink of the same kind, for a clone of the stream.
    virtual std::unique_ptr<IPdfTextSink> CreateEmpty() const = 0;
};

class CPdfContentStream : public IPdfObject, public IPdfRenderable {
public:
    CPdfContentStream();
    ~CPdfContentStream() override;
    CPdfContentStream(const CPdfContentStream&) = delete;
    CPdfContentStream& operator=(const CPdfContentStream&) = delete;

    EPdfObjectType GetType() const override { return kPdfTypeContentStream; }
    // Copies the page number and the operators (operands deep-copied, fresh
    // serials) and an empty sink of the same kind; nothing of a processing
    // run is copied.
    IPdfObject* Clone() const override;

    // Parses a decoded content buffer; the caller owns the result. `consumed`
    // counts the bytes of tokens (white space and comments excluded). The
    // page number is not stored: the caller sets it. Operand parse errors
    // propagate; "Invalid inline image" when an image has no end.
    static CPdfContentStream* ParseFromBuf(const unsigned char* data, size_t length,
                                           size_t& consumed, int pageNumber);
    // The same with another cap on parsed objects (tests of the cap).
    static CPdfContentStream* ParseFromBuf(const unsigned char* data, size_t length,
                                           size_t& consumed, int pageNumber, int64_t maxTokens);

    int GetPageNumber() const { return m_pageNumber; }
    void SetPageNumber(int pageNumber) { m_pageNumber = pageNumber; }

    // Executes every operator against the stream's page of `document` (kept as
    // the stream's document). Errors: "One of page objects is missing",
    // "Resources entry for a page object is missing", "Resources object for a
    // page object are missing" (location "CPdfContentStream::ProcessedContent"),
    // "Unknown operator" (location "ExecuteOperator"), and font construction
    // errors. Records made before an error stay.
    void ProcessedContent(CPdfDocument* document);
    // The same against any page source (not owned; must outlive the stream).
    void ProcessedContent(IPdfContentSource* source);
    // Reads page `pageNumber`'s rotation and fonts from `document` as
    // ProcessedContent would; never throws PdfExcpt (the error is kept).
    static CPdfPreparedPage PreparePage(CPdfDocument* document, int pageNumber);
    // ProcessedContent with the resources PreparePage read (the stream
    // takes the prepared page's number): touches no document object, so it
    // may run on another thread than the document's while that thread reads
    // other objects.
    void ProcessedContent(CPdfPreparedPage&& prepared);
    // Dispatches one operator through the operator table; only while
    // ProcessedContent runs.
    void ExecuteOperator(CPdfOperator& op);

    // Render: the sink's WriteBackStrings, then the operators, each followed
    // by CR LF. RenderUnchanged: the same without the write-back.
    int64_t GetMaxRenderingLen() const override;
    void Render(unsigned char*& buffer, int& length) const override;
    void RenderUnchanged(unsigned char*& buffer, int& length) const;
    void AppendRendering(std::string& out) const override;

    // Operators in stream order (owned by the stream).
    int GetOperatorCount() const { return static_cast<int>(m_operators.size()); }
    CPdfOperator* GetOperator(int index) const;
    // Adopts `op`, appended last.
    void AddOperator(CPdfOperator* op);

    // The text layer (owned); null: shown strings are only counted.
    void SetTextSink(std::unique_ptr<IPdfTextSink> sink);
    IPdfTextSink* GetTextSink() const { return m_textSink.get(); }

    // Strings shown by the last ProcessedContent, by string index.
    int GetShownStringCount() const { return static_cast<int>(m_shownStrings.size()); }
    const CPdfShownString* GetShownString(int index) const;

    // State of a processing run.
    // The current graphics state; null outside ProcessedContent.
    CPdfGraphicsState* GetGraphicsState();
    const CPdfGraphicsState* GetGraphicsState() const;
    // Saved states kept, and "q" levels counted beyond kMaxSavedStates.
    int GetSavedStateCount() const;
    int64_t GetUncountedPushes() const { return m_overflowPushes; }
    CPdfDocument* GetDocument() const { return m_document; }
    IPdfContentSource* GetContentSource() const { return m_source; }
    int GetRotation() const { return m_rotation; }
    int GetCurrentOperatorSerial() const { return m_currentSerial; }
    int GetStringCounter() const { return m_stringCounter; }
    bool IsInsideArray() const { return m_insideArray; }
    int GetArrayElementCounter() const { return m_arrayElementCounter; }
    int GetEncodingSelector() const { return m_encodingSelector; }
    void SetEncodingSelector(int selector) { m_encodingSelector = selector; }

    // Execution steps used by the operator handlers.
    // "q": copy the current state; "Q": restore the saved one, keeping the
    // current point and text position.
    void PushGraphicsState();
    void PopGraphicsState();
    // The font of `resourceName` in the font table chain (newest node first,
    // fonts in order, names compared byte for byte); null when none.
    CPdfFont* FindFont(const std::string& resourceName) const;
    // Numbers the string, lists it and hands it to the sink. `arrayElement`
    // is -1 outside "TJ".
    void ShowString(CPdfString& text, int arrayElement);
    void SetInsideArray(bool inside) {
        m_insideArray = inside;
        m_arrayElementCounter = 0;
    }
    void CountArrayElement() { ++m_arrayElementCounter; }

private:
    // The run of ProcessedContent against `source`, for `document` (may be
    // null).
    void Process(IPdfContentSource* source, CPdfDocument* document,
                 CPdfPreparedPage* prepared = nullptr);
    // Fills `prepared` with the rotation and fonts of page `pageNumber` of
    // `source`, or with the error reading them raised.
    static void ReadResources(IPdfContentSource* source, int pageNumber,
                              CPdfPreparedPage& prepared);
    // Resets the run state and sets up page, resources and fonts (those of
    // `prepared` when given).
    void BeginProcessing(IPdfContentSource* source, CPdfPreparedPage* prepared);

    int m_pageNumber = 0;
    // Current graphics state: the last element; the others are the saved
    // states, oldest first. Empty outside ProcessedContent.
    std::vector<CPdfGraphicsState> m_states;
    int64_t m_overflowPushes = 0;
    std::unique_ptr<CPdfFontTable> m_fontTables;
    CPdfDocument* m_document = nullptr;            // not owned
    IPdfContentSource* m_source = nullptr;  // not owned, or one of m_ownedSources
    // Adapters of the documents processed against; kept while fonts that use
    // them as resolver live.
    std::vector<std::unique_ptr<IPdfContentSource>> m_ownedSources;
    bool m_insideArray = false;
    int m_arrayElementCounter = 0;
    std::unique_ptr<IPdfTextSink> m_textSink;
    std::vector<CPdfShownString> m_shownStrings;
    int m_encodingSelector = 0;
    int m_rotation = 0;
    std::vector<std::unique_ptr<CPdfOperator>> m_operators;
    const CPdfOperator* m_currentOperator = nullptr;
    int m_currentSerial = 0;
    int m_stringCounter = 0;
};
