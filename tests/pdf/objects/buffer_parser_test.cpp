// Buffer parser: values, errors with their exact locations and messages,
// streams, indirect bodies, nesting and truncated input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/objects_test_util.h"

using objects_test::ExactBuffer;
using objects_test::ParseBody;
using objects_test::RenderOf;

namespace {

enum class Parser {
    kNull,
    kBoolean,
    kNumeric,
    kRef,
    kTentativeRef,
    kName,
    kString,
    kDictionary,
    kArray,
    kStream,
    kIndirect,
    kBody,  // CPdfIndirect::InternalParse of the bytes as a body
};

const Parser kAllParsers[] = {Parser::kNull,   Parser::kBoolean,      Parser::kNumeric,
                              Parser::kRef,    Parser::kTentativeRef, Parser::kName,
                              Parser::kString, Parser::kDictionary,   Parser::kArray,
                              Parser::kStream, Parser::kIndirect,     Parser::kBody};

// Runs one parser over an exact-size copy of `text`; returns the object (null
// only from a tentative reference) and the consumed count.
std::unique_ptr<IPdfObject> ParseWith(Parser parser, const std::string& text,
                                      size_t* consumedOut = nullptr) {
    // ExactBuffer holds a copy of exactly text.size() bytes, so a parser that reads even one byte
    // past the end leaves the allocation, and the sanitizers can report it.
    ExactBuffer buffer(text);
    const unsigned char* p = buffer.data();
    const size_t n = buffer.size();
    // Starts at zero and is only written by the ParseFromBuf calls; the kBody branch never touches
    // it, so callers asking for a body's count always get 0.
    size_t consumed = 0;
    std::unique_ptr<IPdfObject> object;
    // Each case hands the same pointer and length to one entry point and takes ownership of what
    // it returns; an exception thrown by a parser passes straight out of this function to the
    // test.
    switch (parser) {
    case Parser::kNull:
        object.reset(CPdfNull::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kBoolean:
        object.reset(CPdfBoolean::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kNumeric:
        object.reset(CPdfNumeric::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kRef:
        object.reset(CPdfIndirectRef::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kTentativeRef:
        // The extra true argument asks for a tentative reference: TentativeReferenceNeverThrows
        // shows it returns null rather than throwing when the text is not a reference.
        object.reset(CPdfIndirectRef::ParseFromBuf(p, n, consumed, true));
        break;
    case Parser::kName:
        object.reset(CPdfName::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kString:
        object.reset(CPdfString::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kDictionary:
        object.reset(CPdfDictionary::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kArray:
        object.reset(CPdfArray::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kStream:
        object.reset(CPdfStream::ParseFromBuf(p, n, consumed));
        break;
    case Parser::kIndirect:
        // The object and generation numbers are passed in as 1 and 0 rather than read from the
        // text; IndirectFrame relies on this when "7 0 obj" still yields object 1.
        object.reset(CPdfIndirect::ParseFromBuf(1, 0, p, n, consumed));
        break;
    case Parser::kBody:
        // ParseBody copies the body into a buffer of its own exact size.
        object = ParseBody(text);
        break;
    }
    // The count is reported only when asked for, so most tests can pass just the parser and the
    // text.
    if (consumedOut != nullptr) {
        *consumedOut = consumed;
    }
    return object;
}

// One expected failure: name labels the failure output, location must equal
// PdfExcpt::GetLocation() and message must equal GetMessage() character for character.
struct ErrorCase {
    const char* name;
    Parser parser;
    std::string in;
    const char* location;
    const char* message;
};

// The location checked is that of the parser that actually threw, not the one called: "1x 0 R"
// given to the reference parser reports the numeric parser, and "<</A /B#00>>" given to the
// dictionary parser reports the name parser.
TEST(BufferParser, ErrorsCarryTheirLocationAndMessage) {
    const char* kNull = "CPdfNull::ParseFromBuf()";
    const char* kBool = "CPdfBoolean::ParseFromBuf()";
    const char* kNum = "CPdfNumeric::ParseFromBuf()";
    const char* kRef = "CPdfIndirectRef::ParseFromBuf()";
    const char* kName = "CPdfName::ParseFromBuf()";
    const char* kStr = "CPdfString::ParseFromBuf()";
    const char* kDict = "CPdfDictionary::ParseFromBuf()";
    const char* kArr = "CPdfArray::ParseFromBuf()";
    const char* kStm = "CPdfStream::ParseFromBuf()";
    const char* kInd = "CPdfIndirect::ParseFromBuf()";
    const char* kBody = "CPdfIndirect::InternalParse()";
    // Both unbalanced-bracket messages are shared by several literal and hex cases, so they are
    // named once here.
    const char* kUnbalancedParen =
        "Malformed string - trailing ')' not found or unbalanced number of '(' and ')'";
    const char* kUnbalancedAngle =
        "Malformed string - trailing '>' not found or unbalanced number of '<' and '>'";
    // Short inputs split by length: "tru" (3 bytes) fails the length check with "Not enough data
    // available", while "fals" has four bytes, gets past it, and fails the comparison as "Failed
    // to parse".
    const ErrorCase cases[] = {
        {"null too short", Parser::kNull, "nul", kNull, "Not enough data"},
        {"null misspelt", Parser::kNull, "nill", kNull, "Not null object"},
        {"boolean too short", Parser::kBoolean, "tru", kBool, "Not enough data available"},
        {"false cut to four bytes", Parser::kBoolean, "fals", kBool, "Failed to parse"},
        {"boolean misspelt", Parser::kBoolean, "falsy", kBool, "Failed to parse"},
        {"numeric empty", Parser::kNumeric, "", kNum, "Error - zero-length numeric value"},
        {"numeric at a delimiter", Parser::kNumeric, "/1", kNum,
         "Error - zero-length numeric value"},
        {"numeric with a letter", Parser::kNumeric, "12a", kNum,
         "Unexpected non-numeric character"},
        {"no exponents in PDF", Parser::kNumeric, "1e5", kNum, "Unexpected non-numeric character"},
        {"reference too short", Parser::kRef, "1 0", kRef, "Not enough data available"},
        {"reference tab separator", Parser::kRef, "1\t0 R", kRef,
         "Unexpected character in reference"},
        {"reference second separator", Parser::kRef, "1 0\tR", kRef,
         "Unexpected character in reference"},
        {"reference without R", Parser::kRef, "1 0 X", kRef, "'R' token expected"},
        {"reference ends before R", Parser::kRef, "12 0 ", kRef, "'R' token expected"},
        {"reference with bad number", Parser::kRef, "1x 0 R", kNum,
         "Unexpected non-numeric character"},
        {"name without slash", Parser::kName, "A", kName, "Failed to parse"},
        {"name of nothing", Parser::kName, "", kName, "Failed to parse"},
        {"name ends after #", Parser::kName, "/A#", kName, "Invalid hex digit after '#' sign"},
        {"name ends after one digit", Parser::kName, "/A#4", kName,
         "Invalid hex digit after '#' sign"},
        {"name # then non-hex", Parser::kName, "/A#4G", kName, "Invalid hex digit after '#' sign"},
        {"name #00", Parser::kName, "/A#00", kName, "Failed to convert number after '#' sign"},
        {"string bracket", Parser::kString, "x", kStr, "Incorrect open bracket."},
        {"string of nothing", Parser::kString, "", kStr, "Incorrect open bracket."},
        {"literal unclosed", Parser::kString, "(a", kStr, kUnbalancedParen},
        {"literal ends in backslash", Parser::kString, "(a\\", kStr, kUnbalancedParen},
        {"literal ends in octal", Parser::kString, "(a\\12", kStr, kUnbalancedParen},
        {"literal unbalanced", Parser::kString, "(a(b)", kStr, kUnbalancedParen},
        {"hex unclosed", Parser::kString, "<41", kStr, kUnbalancedAngle},
        {"hex non-digit", Parser::kString, "<4G>", kStr,
         "Invalid character in hex string - not hex digit"},
        {"dictionary too short", Parser::kDictionary, "<<>", kDict, "Not enough data available."},
        {"dictionary bracket", Parser::kDictionary, "[ 1 ]", kDict, "Incorrect open bracket"},
        {"dictionary unclosed", Parser::kDictionary, "<</A 1", kDict,
         "End of buffer reached unexpectedly"},
        {"dictionary ends in >", Parser::kDictionary, "<</A 1>", kDict,
         "End of buffer reached unexpectedly"},
        {"dictionary key not a name", Parser::kDictionary, "<<1 2>>", kDict,
         "Dictionary key is not a name"},
        {"dictionary unknown value", Parser::kDictionary, "<</A x>>", kDict,
         "Unrecognized object found"},
        {"dictionary stray bracket", Parser::kDictionary, "<</A ]>>", kDict,
         "Unexpected delimiter in dictionary object"},
        {"dictionary comment", Parser::kDictionary, "<</A 1 %c\n>>", kDict,
         "Unexpected delimiter in dictionary object"},
        {"dictionary ends in (", Parser::kDictionary, "<</A (", kDict,
         "End of buffer reached unexpectedly"},
        {"dictionary ends in <", Parser::kDictionary, "<</A <", kDict,
         "End of buffer reached unexpectedly"},
        {"nested error keeps its location", Parser::kDictionary, "<</A /B#00>>", kName,
         "Failed to convert number after '#' sign"},
        {"array bracket", Parser::kArray, "1]", kArr, "Incorrect open bracket"},
        {"array of blanks", Parser::kArray, "  ", kArr, "Incorrect open bracket"},
        {"array unclosed", Parser::kArray, "[1 2", kArr, "Closing bracket not found"},
        {"array stray paren", Parser::kArray, "[1 )]", kArr, "Unexpected delimiter in array"},
        {"array comment", Parser::kArray, "[1 %c\n]", kArr, "Unexpected delimiter in array"},
        {"array unknown element", Parser::kArray, "[1 x]", kArr, "Unrecognized object found"},
        {"two spaces before R", Parser::kArray, "[1 0  R]", kArr, "Unrecognized object found"},
        {"array ( second to last", Parser::kArray, "[(a", kArr,
         "End of buffer reached unexpectedly"},
        {"array ends in <", Parser::kArray, "[1 <", kArr, "End of buffer reached unexpectedly"},
        {"array truncated reference", Parser::kArray, "[1 0", kArr, "Closing bracket not found"},
        {"stream of nothing", Parser::kStream, "", kStm, "Unexpected end of buffer"},
        {"stream of dictionary only", Parser::kStream, "<<>> ", kStm, "Unexpected end of buffer"},
        {"stream stray delimiter", Parser::kStream, "<<>> ]", kStm, "Unexpected delimiter"},
        {"stream lone <", Parser::kStream, "<<>> <", kStm, "Unexpected delimiter"},
        {"stream wrong token", Parser::kStream, "<<>> x", kStm, "Unexpected character token"},
        {"stream too short", Parser::kStream, "<<>> stream\nx", kStm, "Unexpected end of buffer"},
        {"stream keyword missing", Parser::kStream, "<<>> s and nothing more", kStm,
         "Unexpected character token"},
        {"indirect without obj", Parser::kIndirect, "1 0 ob 5 endob", kInd,
         "Unexpected character token"},
        {"indirect without endobj", Parser::kIndirect, "1 0 obj 5", kInd,
         "Unexpected character token"},
        {"endobj alone", Parser::kIndirect, "endobj", kInd, "Unexpected character token"},
        {"body with a comment", Parser::kBody, " %c\n1 ", kBody, "Unexpected delimiter"},
        {"body stray bracket", Parser::kBody, " ] ", kBody, "Unexpected delimiter"},
        {"body bare reference", Parser::kBody, " 5 0 R ", kBody, "Multiple objects"},
        {"body two strings", Parser::kBody, "(a) (b)", kBody, "Multiple objects"},
        {"body dictionary then name", Parser::kBody, "<</A 1>> /B", kBody, "Multiple objects"},
        {"body unknown byte", Parser::kBody, " x ", kBody, "Unexpected character token"},
        {"stream without dictionary", Parser::kBody, "1 stream\nx\nendstream", kBody,
         "Unexpected character token"},
        {"stream keyword alone", Parser::kBody, "stream\nx\nendstream", kBody,
         "Unexpected character token"},
        {"body parse error propagates", Parser::kBody, "[1 x]", kArr, "Unrecognized object found"},
    };
    // Every case must end in a PdfExcpt; a case that returns normally is reported by its name, and
    // any other exception type escapes and fails the whole test.
    for (const ErrorCase& c : cases) {
        try {
            // The returned object is discarded; only whether it throws, and what it throws, is
            // checked.
            ParseWith(c.parser, c.in);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), c.location) << c.name;
            EXPECT_EQ(e.GetMessage(), c.message) << c.name;
        }
    }
}

// The cases show the accepted shape: digits, a single space, then any white space before the
// generation, digits, one space, R. Tracing "12 \r\n 3 R": "12" is 2 bytes, " \r\n " brings it to
// 6, "3" to 7, the space to 8 and R to 9, so 9 bytes are consumed.
TEST(BufferParser, TentativeReferenceNeverThrows) {
    struct Case {
        const char* name;
        std::string in;
        bool isRef;
        size_t consumed;
    };
    const Case cases[] = {
        {"plain", "1 0 R", true, 5},
        {"any white space before the generation", "12 \r\n 3 R", true, 9},
        {"byte after R not examined", "1 0 Rx", true, 5},
        {"two spaces before R", "1 0  R", false, 0},
        {"tab after the number", "1\t0 R", false, 0},
        {"too short", "1 0", false, 0},
        {"ends after generation", "1 0 ", false, 0},
        {"not numbers", "1 x R", false, 0},
        {"ends in white space", "1    ", false, 0},
        {"R right after the generation", "1 0R", false, 0},
        {"numbers in a row", "70 96 181.38 112", false, 0},
        {"a number, then a reference", "3 4 0 R", false, 0},
        {"generation after a line end", "7\n0 R", false, 0},
        {"R at the very end", "10 2 R", true, 6},
        {"no R after the second space", "1 0 /R", false, 0},
    };
    for (const Case& c : cases) {
        size_t consumed = 0;
        std::unique_ptr<IPdfObject> object = ParseWith(Parser::kTentativeRef, c.in, &consumed);
        // A null object is the only sign of "not a reference"; consumed is checked only for
        // accepted cases, since the cases give no value for it on rejection.
        EXPECT_EQ(object != nullptr, c.isRef) << c.name;
        if (c.isRef) {
            EXPECT_EQ(consumed, c.consumed) << c.name;
        }
    }
}

// The expected counts show where each parser stops. For "<<>>stream\nab\nendstream\nx", 4 + 6 + 1
// + 2 + 1 + 9 = 23, ending right after endstream. For "1 0 obj 5 endobj\n2 0 obj", the count is
// 16, ending at the first endobj. Leading blanks count too, as "  [ ]x" gives 5.
TEST(BufferParser, ConsumedCounts) {
    struct Case {
        const char* name;
        Parser parser;
        std::string in;
        size_t consumed;
    };
    const Case cases[] = {
        {"number to the end of the buffer", Parser::kNumeric, "123", 3},
        {"number stops at a delimiter", Parser::kNumeric, "12/A", 2},
        {"name stops at white space", Parser::kName, "/A B", 2},
        {"name to the end of the buffer", Parser::kName, "/A#20B", 6},
        {"lone slash", Parser::kName, "/ x", 1},
        {"true", Parser::kBoolean, "truex", 4},
        {"false", Parser::kBoolean, "false", 5},
        {"null", Parser::kNull, "nullx", 4},
        {"reference through R", Parser::kRef, "1 0 R]", 5},
        {"literal through )", Parser::kString, "(a)b", 3},
        {"hex through >", Parser::kString, "<41>b", 4},
        {"dictionary past >>", Parser::kDictionary, "<<>>x", 4},
        {"array past ]", Parser::kArray, "  [ ]x", 5},
        {"stream through endstream", Parser::kStream, "<<>>stream\nab\nendstream\nx", 23},
        {"indirect through endobj", Parser::kIndirect, "1 0 obj 5 endobj\n2 0 obj", 16},
    };
    for (const Case& c : cases) {
        size_t consumed = 0;
        // The object is dropped at once; only the count written through the out parameter is
        // compared.
        ParseWith(c.parser, c.in, &consumed);
        EXPECT_EQ(consumed, c.consumed) << c.name;
    }
}

// DBL_MAX printed with %f has 309 integer digits plus ".000000", 316 characters, so 400 bytes hold
// it with its terminator.
std::string MaxRealText() {
    char text[400];
    std::snprintf(text, sizeof text, "%f", DBL_MAX);
    return text;
}

// A real as the C conversion reads it (the test runs in the "C" locale).
double CReal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The reals of content streams take a quick way to their value: it must be
// the value the C conversion gives, at its edges (15 significant digits, 22
// fraction digits) and over many random reals of every shape.
TEST(BufferParser, RealsReadAsTheCConversionReadsThem) {
    // Parses text with the numeric parser, expects a CPdfNumeric that is not an integer, and
    // returns -1.0 when the cast fails, so the comparison fails instead of dereferencing null.
    const auto real = [](const std::string& text) {
        std::unique_ptr<IPdfObject> object = ParseWith(Parser::kNumeric, text);
        const auto* numeric = dynamic_cast<const CPdfNumeric*>(object.get());
        EXPECT_TRUE(numeric != nullptr && !numeric->IsInteger()) << text;
        return numeric != nullptr ? numeric->GetReal() : -1.0;
    };
    // Equal as the C conversion gives them, the sign of zero included; where
    // doubles are rounded through the x87 registers (32-bit Windows), one
    // unit in the last place apart at most.
    const auto same = [](double got, double want) {
#if defined(__i386__) || defined(_M_IX86)
        // std::nextafter(want, got) is the double one step from want toward got, so this accepts
        // exactly equal values or values one unit in the last place apart, in either direction.
        return got == want || std::nextafter(want, got) == got;
#else
        // The signbit check is needed because -0.0 == 0.0 is true; "-.0" and "-0.0" must come out
        // as negative zero.
        return got == want && std::signbit(got) == std::signbit(want);
#endif
    };
    // The pairs "123456789012345." / "1234567890123456." and the 22- / 23-digit fractions sit just
    // inside and just outside the limits named above; "0.1", "0.2" and "0.3" are values whose
    // doubles are not exact.
    const std::string edges[] = {
        "0.5",
        "-0.5",
        "+.25",
        "-.0",
        "-0.0",
        "0.",
        "612.",
        "1.5.3",
        "007.25",
        "123456789012345.",
        "1234567890123456.",
        "0.123456789012345",
        "0.1234567890123456",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "9.999999999999999",
        "999999999999999.9",
        "0.1",
        "0.2",
        "0.3",
        "3.14159265358979",
        "-1000000.000001",
        "100000000000000000000000000.5",
        "0.30000000000000004",
    };
    for (const std::string& text : edges) {
        // "1.5.3" is compared with the value of "1.5", the part before the second point, where the
        // numeric parser stops.
        const std::string c = text == "1.5.3" ? "1.5" : text;
        EXPECT_TRUE(same(real(text), CReal(c))) << text;
    }
    // A fixed seed makes the 20000 random reals the same on every run, so a failure can be
    // repeated.
    std::mt19937 random(20261213);
    for (int n = 0; n < 20000; ++n) {
        // About one text in three gets a leading minus sign.
        std::string text = random() % 3 == 0 ? "-" : "";
        // 0 to 11 digits before the point and 0 to 24 after, so texts such as ".", "-.", "12." and
        // ".5" all occur, and fraction lengths run past the 22-digit edge.
        const uint32_t before = static_cast<uint32_t>(random() % 12);
        const uint32_t after = static_cast<uint32_t>(random() % 25);
        for (uint32_t k = 0; k < before; ++k) {
            text += static_cast<char>('0' + random() % 10);
        }
        // The point is always present, so every text parses as a real, which the real lambda
        // insists on.
        text += '.';
        for (uint32_t k = 0; k < after; ++k) {
            text += static_cast<char>('0' + random() % 10);
        }
        EXPECT_TRUE(same(real(text), CReal(text))) << text;
    }
}

// Bodies as a file holds them, and the rendering of what they parse to.
TEST(BufferParser, BodiesParseToObjects) {
    // want is RenderOf applied to the parsed direct object; strings always render as hex and
    // dictionaries render one key per CR LF line.
    struct Case {
        const char* name;
        std::string body;
        std::string want;
    };
    // Worked values: "99999999999" is past the int range and clamps to 2147483647. "\400" is octal
    // 256 and wraps to 00, and "\777" is 511, which wraps to 255, ff. "/#E9" sorts after "/b"
    // because byte 0xE9 is above 'b' (0x62). In "last endstream wins", the data "A\nendstream\nB"
    // is 1 + 1 + 9 + 1 + 1 = 13 bytes, so /Length is rewritten to 13.
    const Case cases[] = {
        {"integer", " 42 ", "42"},
        {"signed integer", "+5", "5"},
        {"leading zeros", "007", "7"},
        {"real", "-.5", "-0.500000"},
        {"lone point", ".", "0.000000"},
        {"lone minus", "-", "0"},
        {"conversion stops at second point", "1.5.3", "1.500000"},
        {"integer clamps high", "99999999999", "2147483647"},
        {"integer clamps low", "-99999999999", "-2147483648"},
        {"100 000-digit integer", std::string(100000, '9'), "2147483647"},
        {"100 000-digit real clamps to the largest double", std::string(100000, '9') + ".5",
         MaxRealText()},
        {"tiny real underflows to zero", "0." + std::string(100000, '0') + "1", "0.000000"},
        {"leading zeros do not count as digits", std::string(100000, '0') + "1.5", "1.500000"},
        {"long fraction keeps its value", "0.25" + std::string(100000, '0'), "0.250000"},
        {"309 integer digits stay finite", "1" + std::string(308, '0') + ".0",
         [] {
             // 1e308 printed with %f has 309 integer digits, so it uses the same 400-byte buffer
             // as MaxRealText.
             char text[400];
             std::snprintf(text, sizeof text, "%f", 1e308);
             return std::string(text);
         }()},
        {"true", "true", "true"},
        {"false", "false", "false"},
        {"null", "null", "null"},
        {"empty body is null", " \r\n ", "null"},
        {"reference in an array", "[1 0 R]", "[ 1 0 R]"},
        {"white space before the generation", "[1  0 R]", "[ 1 0 R]"},
        {"numbers then reference", "[1 2 3 0 R 4]", "[ 1 2 3 0 R 4]"},
        {"name escape", "/A#20B", "/A#20B"},
        {"name with # kept", "/A#2342", "/A#2342"},
        {"name with form feed", "/A\fB", "/A#0cB"},
        {"balanced parentheses", "(a(b(c)d)e)",
         "<6128622863296429"
         "65>"},
        {"escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "<0a0d09080c28295c71>"},
        {"plain string with a NUL and high bytes", std::string("(a\0\xff b)", 7), "<6100ff2062>"},
        {"empty string", "()", "<>"},
        {"escaped backslash last", "(ab\\\\)", "<61625c>"},
        {"octal escapes", "(\\12\\7\\101\\0533)", "<0a07412b33>"},
        {"octal overflow wraps", "(\\400\\777)", "<00ff>"},
        {"backslash line end dropped", "(a\\\nb\\\r\nc)", "<61620a63>"},
        {"line ends kept", "(a\r\nb)", "<610d0a62>"},
        {"hex blanks dropped", "<41 42\n4>", "<41424>"},
        {"dictionary keeps first of a repeated key", "<</A 1 /A 2>>", "<<\r\n/A 1\r\n>>"},
        {"first of a key repeated among others, whatever the order",
         "<</C 1 /A 2 /C 3 /B 4 /A 5 /C 6>>", "<<\r\n/A 2\r\n/B 4\r\n/C 1\r\n>>"},
        {"a repeated key's later values are dropped, nested ones too",
         "<</K [1 2] /K << /X (y) >> /J 0>>", "<<\r\n/J 0\r\n/K [ 1 2]\r\n>>"},
        {"keys in unsigned byte order, a prefix first",
         "<</b 1 /#E9 2 /ab 3 /a 4 / 5 /B 6>>",
         "<<\r\n/ 5\r\n/B 6\r\n/a 4\r\n/ab 3\r\n/b 1\r\n/#e9 2\r\n>>"},
        {"pending key dropped", "<</A 1 /B>>", "<<\r\n/A 1\r\n>>"},
        {"lone > skipped", "<</A 1 > /B 2>>", "<<\r\n/A 1\r\n/B 2\r\n>>"},
        {"name values", "<</Type/Page/Parent 3 0 R>>", "<<\r\n/Parent 3 0 R\r\n/Type /Page\r\n>>"},
        {"title with an unbalanced parenthesis", "<</Title (a) b) /X 1>>",
         "<<\r\n/Title <61>\r\n/X 1\r\n>>"},
        {"title followed by a key is left alone", "<</Title (a) /X (b)>>",
         "<<\r\n/Title <61>\r\n/X <62>\r\n>>"},
        {"trailing bytes ignored", "<</A 1>> garbage", "<<\r\n/A 1\r\n>>"},
        {"s not starting stream skipped", "<</A 1>> s", "<<\r\n/A 1\r\n>>"},
        {"stream ignores /Length", "<</Length 999>>stream\r\nDATA\r\nendstream",
         "<<\r\n/Length 4\r\n>>\r\nstream\r\nDATA\r\nendstream"},
        {"empty stream CR LF", "<</Length 0>>stream\r\nendstream",
         "<<\r\n/Length 0\r\n>>\r\nstream\r\n\r\nendstream"},
        {"empty stream LF", "<</Length 0>>stream\nendstream",
         "<<\r\n/Length 0\r\n>>\r\nstream\r\n\r\nendstream"},
        {"CR alone is data", "<<>>stream\rDATA\rendstream",
         "<<\r\n/Length 6\r\n>>\r\nstream\r\n\rDATA\r\r\nendstream"},
        {"last endstream wins", "<<>>stream\nA\nendstream\nB\nendstream",
         "<<\r\n/Length 13\r\n>>\r\nstream\r\nA\nendstream\nB\r\nendstream"},
        {"missing endstream runs to the end", "<<>>stream\nabcdefgh\n",
         "<<\r\n/Length 8\r\n>>\r\nstream\r\nabcdefgh\r\nendstream"},
        {"indirect length replaced", "<</Length 8 0 R>>\nstream\nxy\nendstream\n",
         "<<\r\n/Length 2\r\n>>\r\nstream\r\nxy\r\nendstream"},
    };
    // Each body goes through the full delayed parse; on success the direct object must exist and
    // the raw body pointer must be cleared.
    for (const Case& c : cases) {
        try {
            std::unique_ptr<CPdfIndirect> indirect = ParseBody(c.body);
            ASSERT_NE(indirect->GetDirect(), nullptr) << c.name;
            // A body that parses is released once the direct object is built;
            // StreamBodyKeptWhenItsParseFails checks the opposite case, where the body stays.
            EXPECT_EQ(indirect->GetBody(), nullptr) << c.name;
            EXPECT_EQ(RenderOf(*indirect->GetDirect()), c.want) << c.name;
        } catch (const PdfExcpt& e) {
            // Describe() puts the exception's text into the failure, so an unexpected throw names
            // its cause.
            ADD_FAILURE() << c.name << ": " << e.Describe();
        }
    }
}

// GetBytes gives the decoded name, "#20" becoming a space, while rendering keeps the escaped form,
// as "/A#20B" does in BodiesParseToObjects.
TEST(BufferParser, NameBytes) {
    size_t consumed = 0;
    const std::unique_ptr<IPdfObject> name = ParseWith(Parser::kName, "/A#20B", &consumed);
    EXPECT_EQ(static_cast<CPdfName*>(name.get())->GetBytes(), "A B");
}

// /Length says 2 but the data runs to endstream, so GetDataLength is 4; the bytes are held as
// read, not decoded.
TEST(BufferParser, StreamDataIsCopiedUndecoded) {
    const std::unique_ptr<IPdfObject> object =
        ParseWith(Parser::kStream, "<</Length 2>>stream\r\nDATA\r\nendstream");
    const auto* stream = static_cast<const CPdfStream*>(object.get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()),
                          static_cast<size_t>(stream->GetDataLength())),
              "DATA");
    EXPECT_FALSE(stream->IsDecoded());
}

// A stream parsed from an indirect object's body takes the body over as its
// data; a stream that fails to parse leaves the body as it was, so that the
// object still renders its bytes.
TEST(BufferParser, StreamBodyKeptWhenItsParseFails) {
    // Framed as "1 0 obj<</A 1>> stream\nxendobj"; the body's stream is too short, like the
    // "stream too short" error case.
    const std::string body = "<</A 1>> stream\nx";
    const std::string text = "1 0 obj" + body + "endobj";
    size_t consumed = 0;
    // ParseFromBuf only frames the object and stores the bytes between obj and endobj; the parse
    // of those bytes waits for InternalParse.
    std::unique_ptr<CPdfIndirect> indirect(CPdfIndirect::ParseFromBuf(
        1, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
    try {
        indirect->InternalParse();
        ADD_FAILURE() << "no exception";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetMessage(), "Unexpected end of buffer");
    }
    // After the failure no direct object exists, and the stored body must equal the original bytes
    // exactly, so the object can still render them.
    EXPECT_EQ(indirect->GetDirect(), nullptr);
    ASSERT_NE(indirect->GetBody(), nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(indirect->GetBody()), indirect->GetBodyLength()),
        body);
}

// The "endobj" inside the literal string does not end the body; the frame ends at the endobj after
// the dictionary.
TEST(BufferParser, IndirectFrame) {
    size_t consumed = 0;
    const std::unique_ptr<IPdfObject> object =
        ParseWith(Parser::kIndirect, "7 0 obj\n<</S (endobj)>>\nendobj\n", &consumed);
    const auto* indirect = static_cast<const CPdfIndirect*>(object.get());
    // Numbers come from the cross-reference entry (here 1 0), not the text.
    EXPECT_EQ(indirect->GetObjNum(), 1);
    EXPECT_EQ(indirect->GetGenNum(), 0);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(indirect->GetBody()), indirect->GetBodyLength()),
        "\n<</S (endobj)>>\n");
    EXPECT_EQ(indirect->GetDirect(), nullptr);
}

TEST(BufferParser, DelayedParsePreconditions) {
    // Built from numbers alone, so no body exists and the delayed parse has nothing to read.
    CPdfIndirect empty(1, 0);
    try {
        empty.InternalParse();
        ADD_FAILURE() << "parsed without a body";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetLocation(), "CPdfIndirect::InternalParse()");
        EXPECT_EQ(e.GetMessage(), "Wrong time to call delay-parsing routine: no data to parse.");
    }
    // ParseBody has already run the delayed parse, so a second call finds the direct object
    // present and throws.
    std::unique_ptr<CPdfIndirect> parsed = ParseBody("1");
    try {
        parsed->InternalParse();
        ADD_FAILURE() << "parsed twice";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetMessage(),
                  "Wrong time to call delay-parsing routine: direct object is present.");
    }
    // A failed parse keeps the body, so the object still renders as read.
    const std::string text = "obj (a) (b) endobj";
    size_t consumed = 0;
    std::unique_ptr<CPdfIndirect> bad(CPdfIndirect::ParseFromBuf(
        2, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
    // The body " (a) (b) " holds two objects, which a body rejects as "Multiple objects".
    EXPECT_THROW(bad->InternalParse(), PdfExcpt);
    // The rendering reproduces the kept body, blanks included, between the frame lines.
    EXPECT_EQ(RenderOf(*bad), "2 0 obj\r\n (a) (b) \r\nendobj");
}

// --------------------------------------------------------------- nesting

struct NestCase {
    const char* name;
    Parser parser;
    // open is repeated to build the depth and close is repeated the same number of times to
    // balance it; a nested dictionary needs a key, hence "<</A ".
    std::string open;
    std::string close;
    // The expected location is the container parser at the limit, even when the outer call is the
    // body or the stream parser.
    const char* location;
};

// The body and stream entries check that the depth limit also holds when nesting starts inside
// those parsers.
const NestCase kNests[] = {
    {"arrays", Parser::kArray, "[", "]", "CPdfArray::ParseFromBuf()"},
    {"dictionaries", Parser::kDictionary, "<</A ", ">>", "CPdfDictionary::ParseFromBuf()"},
    {"arrays in a body", Parser::kBody, "[", "]", "CPdfArray::ParseFromBuf()"},
    {"dictionaries in a stream", Parser::kStream, "<</A ", ">>", "CPdfDictionary::ParseFromBuf()"},
};

// Reserves s.size() * n bytes once, so the 100000-copy inputs are built without regrowing; an n of
// zero gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// The message must be the nesting one, not an end-of-buffer one, so the depth limit must be hit
// before the parser reaches the end of the 100000 openers.
TEST(BufferParserNesting, HundredThousandOpenersFailCleanly) {
    for (const NestCase& c : kNests) {
        try {
            ParseWith(c.parser, Repeat(c.open, 100000));
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), c.location) << c.name;
            EXPECT_EQ(e.GetMessage(), "Objects nested too deeply") << c.name;
        }
    }
}

TEST(BufferParserNesting, LimitIsExact) {
    for (const NestCase& c : kNests) {
        // For arrays at depth 2 this would read "[[1]]": the inner 1 sits at exactly the limit,
        // and "over" adds one more pair.
        std::string at = Repeat(c.open, kMaxNesting) + "1" + Repeat(c.close, kMaxNesting);
        std::string over = Repeat(c.open, kMaxNesting + 1) + "1" + Repeat(c.close, kMaxNesting + 1);
        // A stream needs its keyword and data after the dictionary; otherwise it fails as
        // "Unexpected end of buffer" whatever the depth.
        if (c.parser == Parser::kStream) {
            at += "stream\r\nxx\r\nendstream";
            over += "stream\r\nxx\r\nendstream";
        }
        EXPECT_NO_THROW(ParseWith(c.parser, at)) << c.name;
        EXPECT_THROW(ParseWith(c.parser, over), PdfExcpt) << c.name;
        // The depth counter is restored after the failure.
        EXPECT_NO_THROW(ParseWith(c.parser, at)) << c.name;
    }
}

// ------------------------------------------------------ truncated input

// Every prefix of real object text, given to every parser in a buffer that
// ends exactly there, must parse or fail with PdfExcpt; the sanitizers catch
// any look-ahead past the end.
TEST(BufferParserTruncation, EveryPrefixOfEveryObject) {
    // The samples gather escapes, "#" forms, odd hex digits, a double space before R, an
    // unbalanced Title, streams and an indirect frame, so their prefixes stop in the middle of
    // each construct.
    const std::string samples[] = {
        "<</Type /Page /Kids [1 0 R 2  0 R] /A#20B (a\\(b\\)\\\\\\101\\\n) /Title (x) y) "
        "/H <41 4> /N null /T true /F false /R -1.5 /I +7>>",
        "[/A#4a#4B (s) <<>> [] 1 0 R 3 4 5 0 R -.5 true false null]",
        "<</Length 3>>stream\r\nabc\r\nendstream",
        "<</Length 0>>stream\nendstream",
        "1 0 obj\n<</A 1>>\nendobj",
        "/A#",
        "/A#4",
        "(a\\",
        "1 0",
        "s",
        "<",
        "<<",
        "(",
        "[1 0 ",
        "<</A 1 0",
    };
    for (const std::string& sample : samples) {
        // n runs from 0 to the full size inclusive, so the empty buffer and the whole sample are
        // both tried.
        for (size_t n = 0; n <= sample.size(); ++n) {
            const std::string prefix = sample.substr(0, n);
            for (const Parser parser : kAllParsers) {
                try {
                    // The result is ignored; only a non-PdfExcpt exception, a crash or a sanitizer
                    // report counts as failure here.
                    ParseWith(parser, prefix);
                } catch (const PdfExcpt&) {
                    // A clean failure is fine; anything else escapes the test.
                }
            }
        }
    }
}

}  // namespace
