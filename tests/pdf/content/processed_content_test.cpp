// Executing content streams: page and resources, the operator table, the
// graphics and text state, and the strings handed to the text sink.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/OperatorTable.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

using Matrix = std::array<double, 6>;
// Matrices are kept as [a b c d e f]; this is the text matrix BT sets, and every case expects it
// until a Tm replaces it.
const Matrix kIdentity = {1, 0, 0, 1, 0, 0};
// With rotation 0 the processor starts the CTM as a y flip (d = -1), and every later cm is
// composed onto it, which is why the cm cases expect negated d and f.
const Matrix kPageCtm = {1, 0, 0, -1, 0, 0};  // rotation 0

// A content stream processed against page 1 of a source with fonts F1 and F2.
class Processed {
public:
    // The page (optionally rotated) is installed before parsing, and the stream gets a recording
    // sink that writes into log, so log must stay alive as long as stream.
    explicit Processed(const std::string& content, int rotate = 0) {
        AddStandardPage(source, rotate);
        stream = Parse(content);
        stream->SetTextSink(std::make_unique<CRecordingSink>(&log));
    }
    // Processes against the fake source and returns the caught error text, or an empty string on
    // success. It may be called again on the same stream, which then starts a fresh run.
    std::string Run() {
        return ErrorOf([&] { stream->ProcessedContent(&source); });
    }
    // Reads the entry recorded at the most recent show. With nothing shown, back() is undefined,
    // which is why callers check the log first.
    const CShown& Last() const { return log.shown.back(); }

    // These are declared before stream, so they are destroyed after it: the sink inside stream
    // points at log, and a run reads from source.
    CFakeSource source;
    CSinkLog log;
    std::unique_ptr<CPdfContentStream> stream;
};

// The state expected when the last string of content is shown.
struct StateCase {
    const char* name;
    std::string content;  // ends by showing a string
    // x and y are the text matrix applied to (tx, ty). In the sheared case x = 1*4 + 0.25*8 + 10 =
    // 16 and y = 0.5*4 + 1*8 + 20 = 30. tx and ty add up across Td, TD, T* and the quote
    // operators, and go back to zero at BT and Tm.
    double x, y, tx, ty;
    Matrix tm;
    Matrix ctm;
    // Character spacing, word spacing and leading. TD stores its negated y offset as leading, so 5
    // -7 TD gives 7.
    double tc, tw, tl;
    // The font resource name and size; these stay empty and 0 until a Tf finds a font in the page
    // resources.
    const char* font;
    double size;
};

// Each case starts from a fresh page, so the expectations are absolute. For example, 2 0 0 3 10 20
// cm on kPageCtm gives d = 3 * -1 = -3 and f = 20 * -1 = -20. A further 1 0 0 1 5 5 cm then moves
// e by 5 * 2 to 20 and f by 5 * -3 to -35.
TEST(ProcessedContent, TracksTextAndGraphicsState) {
    // The last three cases use this operand to show that Tm, Td and cm values are bounded at
    // kMaxCoordinate.
    const std::string huge = "1" + std::string(400, '0') + ".0";  // parses as +infinity
    // The T* case traces as follows: Td sets tx to 3, and T* with leading 12 sets ty to -12, so x
    // = 2*3 + 100 = 106 and y = 2*-12 + 200 = 176. The double quote takes word spacing first and
    // character spacing second, hence tw 3 and tc 1.5.
    const std::vector<StateCase> cases = {
        {"BT", "BT (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Td", "BT 10 20 Td (p) Tj", 10, 20, 10, 20, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Td adds up", "BT 4 5 Td 1 2 Td (p) Tj", 5, 7, 5, 7, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Tm then Td", "BT 2 0 0 2 100 200 Tm 5 7 Td (p) Tj", 110, 214, 5, 7,
         {2, 0, 0, 2, 100, 200}, kPageCtm, 0, 0, 0, "", 0},
        {"Tm resets the text position", "BT 9 9 Td 1 0 0 1 3 4 Tm (p) Tj", 3, 4, 0, 0,
         {1, 0, 0, 1, 3, 4}, kPageCtm, 0, 0, 0, "", 0},
        {"sheared Tm", "BT 1 0.5 0.25 1 10 20 Tm 4 8 Td (p) Tj", 4 + 2 + 10, 2 + 8 + 20, 4, 8,
         {1, 0.5, 0.25, 1, 10, 20}, kPageCtm, 0, 0, 0, "", 0},
        {"TD sets the leading", "BT 2 0 0 2 100 200 Tm 5 -7 TD (p) Tj", 110, 186, 5, -7,
         {2, 0, 0, 2, 100, 200}, kPageCtm, 0, 0, 7, "", 0},
        {"T*", "BT 2 0 0 2 100 200 Tm 3 0 Td 12 TL T* (p) Tj", 106, 176, 3, -12,
         {2, 0, 0, 2, 100, 200}, kPageCtm, 0, 0, 12, "", 0},
        {"quote moves to the next line", "BT 1 0 0 1 50 60 Tm 10 TL (p) '", 50, 50, 0, -10,
         {1, 0, 0, 1, 50, 60}, kPageCtm, 0, 0, 10, "", 0},
        {"double quote sets spacings", "BT 1 0 0 1 50 60 Tm 10 TL 3 1.5 (p) \"", 50, 50, 0, -10,
         {1, 0, 0, 1, 50, 60}, kPageCtm, 1.5, 3, 10, "", 0},
        {"numbers inside TJ do not move", "BT 5 6 Td [(a) -5000 (p)] TJ", 5, 6, 5, 6, kIdentity,
         kPageCtm, 0, 0, 0, "", 0},
        {"BT resets", "BT 5 5 Td ET BT (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"cm", "2 0 0 3 10 20 cm (p) Tj", 0, 0, 0, 0, kIdentity, {2, 0, 0, -3, 10, -20}, 0, 0, 0,
         "", 0},
        {"cm twice", "2 0 0 3 10 20 cm 1 0 0 1 5 5 cm (p) Tj", 0, 0, 0, 0, kIdentity,
         {2, 0, 0, -3, 20, -35}, 0, 0, 0, "", 0},
        {"rotating cm", "0 1 -1 0 300 0 cm (p) Tj", 0, 0, 0, 0, kIdentity, {0, -1, -1, 0, 300, 0},
         0, 0, 0, "", 0},
        {"Q restores all but the position", "q 1 0 0 1 5 5 cm 3 Tc BT 10 10 Td Q (p) Tj", 10, 10,
         10, 10, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Q restores text state and font", "q 3 Tc 4 Tw 5 TL /F2 9 Tf Q (p) Tj", 0, 0, 0, 0,
         kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Q without q", "Q 1 0 0 1 5 5 cm Q (p) Tj", 0, 0, 0, 0, kIdentity, {1, 0, 0, -1, 5, -5},
         0, 0, 0, "", 0},
        {"spacings and leading", "2 Tc 0.5 Tw -3 TL (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 2,
         0.5, -3, "", 0},
        {"Tf", "/F1 12 Tf (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0, "F1", 12},
        {"Tf with an unknown name keeps font and size", "/F1 12 Tf /Nope 20 Tf (p) Tj", 0, 0, 0,
         0, kIdentity, kPageCtm, 0, 0, 0, "F1", 12},
        {"Tf without a size keeps the size", "/F1 12 Tf /F2 Tf (p) Tj", 0, 0, 0, 0, kIdentity,
         kPageCtm, 0, 0, 0, "F2", 12},
        {"names are case-sensitive", "/f1 12 Tf (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0,
         0, "", 0},
        // Missing or non-numeric operands change nothing.
        {"Td with one operand", "BT 5 Td (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Tm with five operands", "BT 2 0 0 2 9 Tm (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0,
         0, "", 0},
        {"cm with a string operand", "1 0 0 1 (a) 5 cm (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm,
         0, 0, 0, "", 0},
        {"Tc with a string", "(x) Tc (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"Tf with a size first", "12 /F1 Tf (p) Tj", 0, 0, 0, 0, kIdentity, kPageCtm, 0, 0, 0,
         "", 0},
        // Non-finite numerals are clamped: nothing infinite or NaN is kept.
        {"huge Tm operand", "BT " + huge + " 0 0 1 0 0 Tm 5 5 Td (p) Tj", kMaxCoordinate, 5, 5, 5,
         {kMaxCoordinate, 0, 0, 1, 0, 0}, kPageCtm, 0, 0, 0, "", 0},
        {"huge negative Td", "BT -" + huge + " 1 Td 1 Td (p) Tj", -kMaxCoordinate, 1,
         -kMaxCoordinate, 1, kIdentity, kPageCtm, 0, 0, 0, "", 0},
        {"huge cm", huge + " 0 0 " + huge + " 0 0 cm " + huge + " 0 0 1 0 0 cm (p) Tj", 0, 0, 0,
         0, kIdentity, {kMaxCoordinate, 0, 0, -kMaxCoordinate, 0, 0}, 0, 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Processed run(c.content);
        ASSERT_EQ(run.Run(), "");
        // Every content ends with a show, so an empty log means the last string never reached the
        // sink and Last() would be invalid.
        ASSERT_FALSE(run.log.shown.empty());
        const CPdfGraphicsState& gs = run.Last().state;
        EXPECT_DOUBLE_EQ(gs.x, c.x);
        EXPECT_DOUBLE_EQ(gs.y, c.y);
        EXPECT_DOUBLE_EQ(gs.tx, c.tx);
        EXPECT_DOUBLE_EQ(gs.ty, c.ty);
        // Both matrices are compared entry by entry, so a failure names the index that differs.
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(gs.textMatrix[i], c.tm[i]) << "text matrix " << i;
            EXPECT_DOUBLE_EQ(gs.ctm[i], c.ctm[i]) << "CTM " << i;
        }
        EXPECT_DOUBLE_EQ(gs.charSpacing, c.tc);
        EXPECT_DOUBLE_EQ(gs.wordSpacing, c.tw);
        EXPECT_DOUBLE_EQ(gs.leading, c.tl);
        // The font is checked through the resource name the sink recorded with the show.
        EXPECT_EQ(run.Last().fontResource, c.font);
        EXPECT_DOUBLE_EQ(gs.fontSize, c.size);
        // The re-serialised stream must not spell out an infinite or NaN numeral, so the huge
        // operands are written back as finite numbers as well.
        const std::string rendered = RenderUnchanged(*run.stream);
        EXPECT_EQ(rendered.find("inf"), std::string::npos);
        EXPECT_EQ(rendered.find("nan"), std::string::npos);
    }
}

TEST(ProcessedContent, StoresLineParameters) {
    // Width, flatness, join, cap and miter limit do not affect text, but they are still stored in
    // the state.
    Processed run("2.5 w 3 i 1 j 2 J 7.5 M (p) Tj");
    ASSERT_EQ(run.Run(), "");
    const CPdfGraphicsState& gs = run.Last().state;
    EXPECT_DOUBLE_EQ(gs.lineWidth, 2.5);
    EXPECT_EQ(gs.flatness, 3);
    EXPECT_EQ(gs.lineJoin, 1);
    EXPECT_EQ(gs.lineCap, 2);
    EXPECT_DOUBLE_EQ(gs.miterLimit, 7.5);
    // Reals given for integers are truncated toward zero.
    Processed reals("4.9 i -2.7 j (p) Tj");
    ASSERT_EQ(reals.Run(), "");
    // Truncation is toward zero: -2.7 becomes -2, where flooring would give -3.
    EXPECT_EQ(reals.Last().state.flatness, 4);
    EXPECT_EQ(reals.Last().state.lineJoin, -2);
}

// Only the four right angles change the starting CTM. 45 and -90 start like rotation 0, while
// GetRotation still reports the value that was given.
TEST(ProcessedContent, InitialCtmFollowsRotation) {
    const struct {
        int rotate;
        Matrix ctm;
    } cases[] = {
        {0, {1, 0, 0, -1, 0, 0}},   {90, {0, -1, 1, 0, 0, 0}},  {180, {-1, 0, 0, 1, 0, 0}},
        {270, {0, -1, -1, 0, 0, 0}}, {45, {1, 0, 0, -1, 0, 0}}, {-90, {1, 0, 0, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        // No cm runs, so the single show captures the initial CTM unchanged.
        Processed run("(p) Tj", c.rotate);
        ASSERT_EQ(run.Run(), "");
        EXPECT_EQ(run.stream->GetRotation(), c.rotate);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(run.Last().state.ctm[i], c.ctm[i]);
        }
    }
}

// Which strings are shown, with which index, in which order.
struct ShowCase {
    const char* name;
    std::string content;
    // Each shown string as "bytes@index/arrayElement:keyword".
    std::vector<std::string> want;
};

// stringIndex counts every string shown in the run, empty ones included. arrayElement counts only
// the string elements of a TJ array and is -1 outside one, so in the mixed array (a), (b) and (c)
// get 0, 1 and 2. A show whose operand is of the wrong kind or number shows nothing and uses no
// index. Only Tj's first operand and TJ's first array are used, and a missing font does not stop a
// show.
TEST(ProcessedContent, NumbersTheShownStrings) {
    const std::vector<ShowCase> cases = {
        {"one of each", "BT /F1 1 Tf (a) Tj (b) ' 1 2 (c) \" [(d) -250 (e)] TJ ET",
         {"a@0/-1:Tj", "b@1/-1:'", "c@2/-1:\"", "d@3/0:TJ", "e@4/1:TJ"}},
        {"no font", "BT (abc) Tj ET", {"abc@0/-1:Tj"}},
        {"only the first operand of Tj", "(a) (b) Tj (c) Tj", {"a@0/-1:Tj", "c@1/-1:Tj"}},
        {"only the first array of TJ", "[(a)] [(b)] TJ (c) Tj", {"a@0/0:TJ", "c@1/-1:Tj"}},
        {"string operand of Tj missing", "5 Tj Tj (c) Tj", {"c@0/-1:Tj"}},
        {"TJ with a string operand", "(a) TJ (c) Tj", {"c@0/-1:Tj"}},
        {"double quote with two operands", "0 (q) \" (c) Tj", {"c@0/-1:Tj"}},
        {"other elements inside TJ", "[1 (a) [(x)] /N (b) <<>> (c)] TJ",
         {"a@0/0:TJ", "b@1/1:TJ", "c@2/2:TJ"}},
        {"bytes with NUL", std::string("(A\\000B) Tj <00410042> Tj"),
         {std::string("A\0B", 3) + "@0/-1:Tj", std::string("\0A\0B", 4) + "@1/-1:Tj"}},
        {"empty strings count", "() Tj [()] TJ (x) Tj", {"@0/-1:Tj", "@1/0:TJ", "x@2/-1:Tj"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Processed run(c.content);
        ASSERT_EQ(run.Run(), "");
        std::vector<std::string> got;
        for (const CShown& s : run.log.shown) {
            // The bytes are kept raw, so NUL bytes from octal escapes and hex strings appear in
            // the key as they are.
            got.push_back(s.bytes + "@" + std::to_string(s.stringIndex) + "/" +
                          std::to_string(s.arrayElement) + ":" + s.keyword);
            // insideArray is true exactly for the strings taken from a TJ array.
            EXPECT_EQ(s.insideArray, s.keyword == "TJ");
        }
        EXPECT_EQ(got, c.want);
        // The stream lists exactly the operands it showed, in show order.
        ASSERT_EQ(run.stream->GetShownStringCount(), static_cast<int>(c.want.size()));
        EXPECT_EQ(run.stream->GetStringCounter(), static_cast<int>(c.want.size()));
        for (int i = 0; i < run.stream->GetShownStringCount(); ++i) {
            const CPdfShownString* shown = run.stream->GetShownString(i);
            EXPECT_EQ(shown->stringIndex, i);
            EXPECT_EQ(shown->text->GetBytes(), run.log.shown[static_cast<size_t>(i)].bytes);
            // Each shown string records the serial of the operator that showed it.
            EXPECT_EQ(shown->operatorSerial, shown->op->GetSerial());
        }
        // Once TJ has finished, the stream is no longer inside an array, even at the end of the
        // content.
        EXPECT_FALSE(run.stream->IsInsideArray());
    }
}

// Shown strings point at the parsed operand objects themselves, so a sink can reach each operand
// through them.
TEST(ProcessedContent, ShownStringIsTheOperandItself) {
    Processed run("(a) (b) Tj [(c) (d)] (e) TJ");
    ASSERT_EQ(run.Run(), "");
    // (b), the second Tj operand, and (e), the second TJ operand, are ignored, which leaves three
    // strings.
    ASSERT_EQ(run.stream->GetShownStringCount(), 3);
    const CPdfOperator* tj = run.stream->GetOperator(0);
    const auto* array = dynamic_cast<const CPdfArray*>(run.stream->GetOperator(1)->GetOperand(0));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(run.stream->GetShownString(0)->text, tj->GetOperand(0));
    EXPECT_EQ(run.stream->GetShownString(0)->op, tj);
    EXPECT_EQ(run.stream->GetShownString(1)->text, array->GetAt(0));
    EXPECT_EQ(run.stream->GetShownString(2)->text, array->GetAt(1));
    // An index past the last shown string gives null instead of failing.
    EXPECT_EQ(run.stream->GetShownString(3), nullptr);
}

// A page setup, its content and the expected error suffix; an empty want means success.
struct ErrorCase {
    const char* name;
    std::string page;  // object 1; object 2 is its parent where used
    std::string parent;
    std::string content;
    const char* want;
};

TEST(ProcessedContent, PageResourcesAndOperatorErrors) {
    const char* kFonts = "<< /Font << /F1 5 0 R >> >>";
    const std::string missing = "CPdfContentStream::ProcessedContent : ";
    // Resources are found directly, through a reference, or inherited from a Pages parent. A
    // missing Font dictionary is not an error, but Tf then finds no font. A parent loop ends with
    // the missing-entry error instead of running forever. A Resources value that is not a
    // dictionary, or that refers to none, gives the second message. Operators must match exactly:
    // prefixes, tails, an unknown keyword inside BX EX and the bare word true all fail.
    const std::vector<ErrorCase> cases = {
        {"resources direct", std::string("<< /Resources ") + kFonts + " >>", "",
         "/F1 1 Tf (x) Tj", ""},
        {"resources by reference", "<< /Resources 3 0 R >>", "", "/F1 1 Tf (x) Tj", ""},
        {"resources inherited", "<< /Parent 2 0 R >>",
         std::string("<< /Type /Pages /Resources ") + kFonts + " >>", "/F1 1 Tf (x) Tj", ""},
        {"font dictionary by reference", "<< /Resources << /Font 4 0 R >> >>", "",
         "/F1 1 Tf (x) Tj", ""},
        {"no font dictionary", "<< /Resources << >> >>", "", "/F1 1 Tf (x) Tj", ""},
        {"no resources", "<< /Type /Page >>", "", "q",
         "Resources entry for a page object is missing"},
        {"parent loop without resources", "<< /Parent 2 0 R >>", "<< /Parent 1 0 R >>", "q",
         "Resources entry for a page object is missing"},
        {"resources a number", "<< /Resources 5 >>", "", "q",
         "Resources object for a page object are missing"},
        {"resources refer to a number", "<< /Resources 7 0 R >>", "", "q",
         "Resources object for a page object are missing"},
        {"resources dangling", "<< /Resources 99 0 R >>", "", "q",
         "Resources object for a page object are missing"},
        {"unknown operator", "<< /Resources << >> >>", "", "q foo Q", "Unknown operator"},
        {"true as an operand", "<< /Resources << >> >>", "", "true 1 0 0 1 0 0 cm",
         "Unknown operator"},
        {"unknown operator inside BX EX", "<< /Resources << >> >>", "", "BX foo EX",
         "Unknown operator"},
        {"BTx", "<< /Resources << >> >>", "", "BTx ET", "Unknown operator"},
        {"prefix of a keyword", "<< /Resources << >> >>", "", "T", "Unknown operator"},
        {"keyword with a tail", "<< /Resources << >> >>", "", "(a) Tjx", "Unknown operator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeSource source;
        // The page is page 1 at object 1; only its dictionary changes from case to case.
        source.AddPage(1, 1, c.page);
        if (!c.parent.empty()) {
            source.Add(2, c.parent);
        }
        // Objects the cases may refer to: 3 is a resource dictionary, 4 a font dictionary, 5 the
        // font itself, and 7 a bare number that is not a dictionary.
        source.Add(3, kFonts);
        source.Add(4, "<< /F1 5 0 R >>");
        source.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        source.Add(7, "12");
        CSinkLog log;
        auto stream = Parse(c.content);
        stream->SetTextSink(std::make_unique<CRecordingSink>(&log));
        const std::string error = ErrorOf([&] { stream->ProcessedContent(&source); });
        std::string want = c.want;
        if (!want.empty()) {
            // Operator errors carry the ExecuteOperator prefix; resource and page errors carry the
            // ProcessedContent one.
            want = (want == "Unknown operator" ? std::string("ExecuteOperator : ") : missing) + want;
        }
        EXPECT_EQ(error, want);
        // Successful cases that select F1 show one string, and F1 is recorded only when the Font
        // dictionary exists.
        if (want.empty() && c.content.find("F1") != std::string::npos) {
            ASSERT_EQ(log.shown.size(), 1u);
            const bool fontsFound = std::string(c.name) != "no font dictionary";
            EXPECT_EQ(log.shown[0].fontResource, fontsFound ? "F1" : "");
        }
        // The graphics state exists only while processing runs, so it is null afterwards whether
        // the run failed or not.
        EXPECT_EQ(stream->GetGraphicsState(), nullptr);
    }
}

// The source has no page 2, and a null source of either pointer type reports the same missing-page
// error.
TEST(ProcessedContent, MissingPage) {
    CFakeSource source;
    AddStandardPage(source);
    auto stream = Parse("q");
    stream->SetPageNumber(2);
    EXPECT_EQ(ErrorOf([&] { stream->ProcessedContent(&source); }),
              "CPdfContentStream::ProcessedContent : One of page objects is missing");
    // The casts choose between the two ProcessedContent overloads for a null argument.
    EXPECT_EQ(ErrorOf([&] { stream->ProcessedContent(static_cast<IPdfContentSource*>(nullptr)); }),
              "CPdfContentStream::ProcessedContent : One of page objects is missing");
    EXPECT_EQ(ErrorOf([&] { stream->ProcessedContent(static_cast<CPdfDocument*>(nullptr)); }),
              "CPdfContentStream::ProcessedContent : One of page objects is missing");
}

TEST(ProcessedContent, StateExistsOnlyWhileProcessing) {
    Processed run("(a) Tj foo (b) Tj");
    // Before any run there is no state, and an operator executed by hand is refused.
    EXPECT_EQ(run.stream->GetGraphicsState(), nullptr);
    CPdfOperator q("q");
    EXPECT_EQ(ErrorOf([&] { run.stream->ExecuteOperator(q); }),
              "ExecuteOperator : Content stream is not being processed");
    // An operator error ends the run; what was shown before stays.
    EXPECT_EQ(run.Run(), "ExecuteOperator : Unknown operator");
    // (a) was shown before foo failed, so it stays in both the log and the stream's list; (b) is
    // never reached.
    EXPECT_EQ(run.log.shown.size(), 1u);
    EXPECT_EQ(run.stream->GetShownStringCount(), 1);
    EXPECT_EQ(run.stream->GetGraphicsState(), nullptr);
    // The current serial stays on foo, operator 1, the one that failed.
    EXPECT_EQ(run.stream->GetCurrentOperatorSerial(), run.stream->GetOperator(1)->GetSerial());
}

// Past kMaxSavedStates a q saves nothing and only raises a counter. Here 1976 pushes go uncounted.
// The 1976 Q's that follow only lower that counter, so the cm stays in force and ctm[4] is still
// 5. The next Q restores the top kept state, which was saved before the cm, so the translation is
// 0 again.
TEST(ProcessedContent, SavedStatesAreCapped) {
    const int pushes = kMaxSavedStates + 1976;
    std::string content;
    for (int i = 0; i < pushes; ++i) {
        content += "q ";
    }
    // The cm is applied at the deepest level, so each later Q can be judged by whether it undoes
    // it.
    content += "1 0 0 1 5 5 cm (a) Tj ";
    for (int i = 0; i < pushes - kMaxSavedStates; ++i) {
        content += "Q ";
    }
    content += "(b) Tj Q (c) Tj";
    Processed run(content);
    ASSERT_EQ(run.Run(), "");
    ASSERT_EQ(run.log.shown.size(), 3u);
    const CShown& deep = run.log.shown[0];
    EXPECT_EQ(deep.savedStates, kMaxSavedStates);
    EXPECT_EQ(deep.uncountedPushes, pushes - kMaxSavedStates);
    // The uncounted levels are undone first, without restoring anything.
    const CShown& uncounted = run.log.shown[1];
    EXPECT_EQ(uncounted.savedStates, kMaxSavedStates);
    EXPECT_EQ(uncounted.uncountedPushes, 0);
    EXPECT_DOUBLE_EQ(uncounted.state.ctm[4], 5);
    // Then the kept states are restored as usual.
    const CShown& restored = run.log.shown[2];
    EXPECT_EQ(restored.savedStates, kMaxSavedStates - 1);
    EXPECT_DOUBLE_EQ(restored.state.ctm[4], 0);
    EXPECT_DOUBLE_EQ(restored.state.ctm[5], 0);
}

// A million q's must not create a million states. The stack stops at kMaxSavedStates and the rest
// are only counted, so text after them still shows with its font.
TEST(ProcessedContent, MillionSavesStayBounded) {
    std::string content;
    // Two bytes per q, plus room for the 32-byte text tail.
    content.reserve(2000000 + 64);
    for (int i = 0; i < 1000000; ++i) {
        content += "q ";
    }
    content += "BT /F1 12 Tf 72 700 Td (x) Tj ET";
    Processed run(content);
    ASSERT_EQ(run.Run(), "");
    ASSERT_EQ(run.log.shown.size(), 1u);
    EXPECT_EQ(run.log.shown[0].bytes, "x");
    EXPECT_EQ(run.log.shown[0].fontResource, "F1");
    EXPECT_EQ(run.log.shown[0].savedStates, kMaxSavedStates);
    EXPECT_EQ(run.log.shown[0].uncountedPushes, 1000000 - kMaxSavedStates);
}

// The sink is told once that each run begins, sees each shown string, and writes back only when
// Render asks it to.
TEST(ProcessedContent, SinkLifecycle) {
    Processed run("BT /F1 10 Tf (a) Tj [(b)] TJ ET");
    ASSERT_EQ(run.Run(), "");
    EXPECT_EQ(run.log.begins, 1);
    EXPECT_EQ(run.log.shown.size(), 2u);

    // RenderUnchanged leaves the strings alone; Render lets the sink write
    // back first.
    auto* sink = static_cast<CRecordingSink*>(run.stream->GetTextSink());
    // The sink is asked to replace string index 1, the (b) inside TJ, with ZZ; the renderer writes
    // strings as hex.
    sink->rewrite[1] = "ZZ";
    EXPECT_EQ(RenderUnchanged(*run.stream), "BT\r\n/F1 10 Tf\r\n<61> Tj\r\n[ <62>] TJ\r\nET\r\n");
    EXPECT_EQ(run.log.writeBacks, 0);
    // Render gives the sink exactly one write-back and emits the replacement bytes.
    EXPECT_EQ(Render(*run.stream), "BT\r\n/F1 10 Tf\r\n<61> Tj\r\n[ <5a5a>] TJ\r\nET\r\n");
    EXPECT_EQ(run.log.writeBacks, 1);

    // Processing again starts afresh: indices from 0, fonts still found.
    ASSERT_EQ(run.Run(), "");
    EXPECT_EQ(run.log.begins, 2);
    ASSERT_EQ(run.log.shown.size(), 2u);
    EXPECT_EQ(run.log.shown[0].stringIndex, 0);
    // The written-back bytes stay in the operand, so the second run shows ZZ.
    EXPECT_EQ(run.log.shown[1].bytes, "ZZ");
    EXPECT_EQ(run.log.shown[1].fontResource, "F1");

    // A clone gets an empty sink of the same kind and nothing of the run.
    std::unique_ptr<CPdfContentStream> copy(static_cast<CPdfContentStream*>(run.stream->Clone()));
    EXPECT_EQ(run.log.creates, 1);
    ASSERT_NE(copy->GetTextSink(), nullptr);
    EXPECT_EQ(copy->GetShownStringCount(), 0);
    EXPECT_EQ(copy->GetGraphicsState(), nullptr);
    ASSERT_EQ(ErrorOf([&] { copy->ProcessedContent(&run.source); }), "");
    EXPECT_EQ(copy->GetShownStringCount(), 2);
    // The clone shows its own operand objects, not those of the original.
    EXPECT_NE(copy->GetShownString(0)->text, run.stream->GetShownString(0)->text);
}

// Without a sink, processing still counts and lists the shown strings, and Render has nothing to
// write back.
TEST(ProcessedContent, WithoutSinkStringsAreCounted) {
    CFakeSource source;
    AddStandardPage(source);
    auto stream = Parse("BT (a) Tj [(b) (c)] TJ ET");
    ASSERT_EQ(ErrorOf([&] { stream->ProcessedContent(&source); }), "");
    EXPECT_EQ(stream->GetShownStringCount(), 3);
    EXPECT_EQ(Render(*stream), RenderUnchanged(*stream));
}

// The table is in strictly rising unsigned byte order, and lookup returns each entry at its own
// address. Only 21 of the 73 entries have a handler; the others are known keywords that change no
// state.
TEST(OperatorTable, HoldsTheStandardOperatorsInByteOrder) {
    ASSERT_EQ(GetOperatorTableSize(), 73);
    std::set<std::string> withEffect;
    for (int i = 0; i < GetOperatorTableSize(); ++i) {
        const COperatorEntry& entry = GetOperatorEntry(i);
        if (i > 0) {
            const std::string previous = GetOperatorEntry(i - 1).keyword;
            // std::string compares bytes as unsigned characters.
            EXPECT_LT(previous, std::string(entry.keyword));
        }
        EXPECT_EQ(FindOperatorEntry(entry.keyword), &entry);
        if (entry.handler != nullptr) {
            withEffect.insert(entry.keyword);
        }
    }
    const std::set<std::string> want = {"\"", "'",  "BT", "J",  "M",  "Q",  "T*",
                                        "TD", "TJ", "TL", "Tc", "Td", "Tf", "Tj",
                                        "Tm", "Tw", "cm", "i",  "j",  "q",  "w"};
    EXPECT_EQ(withEffect, want);
    // A NUL byte is a byte of the keyword: "B" followed by NUL is not "B".
    const std::vector<std::string> unknown = {
        "", "A", "T", "Tjj", "zz", "\xff", "BTx", "SCNx", "BDCx", std::string("B\0", 2),
        std::string("\0B", 2), std::string("Tj\0", 3), std::string("\0", 1)};
    // Empty, prefix, lengthened and NUL-bearing keywords are all unknown.
    for (const std::string& keyword : unknown) {
        EXPECT_EQ(FindOperatorEntry(keyword), nullptr) << keyword;
    }
}

// Each keyword runs three times: with mixed non-numeric operands, with none, and with seven
// numbers. The whole run must end without error.
TEST(OperatorTable, EveryKeywordExecutesWithAnyOperands) {
    // Operands of the wrong kind or number never fail an operator.
    std::string content;
    for (int i = 0; i < GetOperatorTableSize(); ++i) {
        const std::string keyword = GetOperatorEntry(i).keyword;
        // BI is skipped because an inline image needs its ID data and EI; one well-formed image is
        // appended after the loop.
        if (keyword != "BI") {
            content += "/N (s) [1] " + keyword + "\n" + keyword + "\n1 2 3 4 5 6 7 " + keyword + "\n";
        }
    }
    content += "BI /W 1 ID x EI\n";
    Processed run(content);
    EXPECT_EQ(run.Run(), "");
}

}  // namespace
