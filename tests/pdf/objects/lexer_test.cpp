// CPdfLexer: one token per call over a second-layer stream.
#include "pdf/objects/Lexer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "pdf/file/Stream2.h"
#include "tests/pdf/objects/object2_test_util.h"

using object2_test::Describe;
using object2_test::NewMemoryStream;

namespace {

// Every token up to the end of input, described and joined with " | ".
std::string Lex(const std::string& in) {
    CPdfLexer lexer(NewMemoryStream(in));
    std::string out;
    for (int i = 0; i < 1000; ++i) {
        CPdfObject2 token = lexer.GetObj();
        if (token.IsEOF()) {
            return out;
        }
        out += (out.empty() ? "" : " | ") + Describe(token);
    }
    return out + " | (no end)";
}

struct Case {
    const char* name;
    std::string in;
    std::string want;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(Lex(c.in), c.want) << c.name;
    }
}

TEST(LexerTest, Keywords) {
    RunCases({
        {"constants", "true false null", "bool:true | bool:false | null"},
        {"keywords", "obj endobj R xref trailer",
         "cmd:obj | cmd:endobj | cmd:R | cmd:xref | cmd:trailer"},
        {"near constants are keywords", "True nul falsey", "cmd:True | cmd:nul | cmd:falsey"},
        {"ended by a delimiter", "abc(d)def/e", "cmd:abc | str:d | cmd:def | name:e"},
        {"brackets", "[]<<>>", "cmd:[ | cmd:] | cmd:<< | cmd:>>"},
        {"lone closers and braces are errors", "> ) { } 1",
         "error | error | error | error | int:1"},
        {"'>' at end of input", ">", "error"},
        {"empty input", "", ""},
        {"white space only", " \t\r\n\f", ""},
    });
}

TEST(LexerTest, WhiteSpaceAndComments) {
    RunCases({
        {"NUL and form feed separate tokens", std::string("1\0002\f3", 5), "int:1 | int:2 | int:3"},
        {"comment to LF", "1 % two 2\n3", "int:1 | int:3"},
        {"comment to CR", "1%x\r2", "int:1 | int:2"},
        {"comment ends a token", "abc%def\nghi", "cmd:abc | cmd:ghi"},
        {"comment at end of input", "%only a comment", ""},
        {"comment right after a number", "12%x", "int:12"},
    });
}

TEST(LexerTest, Numbers) {
    RunCases({
        {"integers", "123 -17 +5 0 -0 007", "int:123 | int:-17 | int:5 | int:0 | int:0 | int:7"},
        {"reals", "1.5 -.25 .5 4. -3.0", "real:1.5 | real:-0.25 | real:0.5 | real:4 | real:-3"},
        {"sign or point alone", "- + .", "int:0 | int:0 | real:0"},
        {"int range", "2147483647 -2147483648", "int:2147483647 | int:-2147483648"},
        {"clamped above", "2147483648 99999999999 12345678901234567890",
         "int:2147483647 | int:2147483647 | int:2147483647"},
        {"clamped below", "-2147483649 -99999999999", "int:-2147483648 | int:-2147483648"},
        {"second point ends the value", "1.2.3", "real:1.2"},
        {"letters end the number", "12abc", "int:12 | cmd:abc"},
        {"a sign inside starts a new number", "1-2", "int:1 | int:-2"},
        {"at end of input", "12", "int:12"},
        {"point at end of input", "1.", "real:1"},
        {"minus at end of input", "-", "int:0"},
        {"number then delimiter", "5]", "int:5 | cmd:]"},
    });
}

TEST(LexerTest, LongNumeralsStayBoundedAndFinite) {
    const std::string zeros(100000, '0');
    RunCases({
        {"100000-digit integer", "1" + zeros + " 7", "int:2147483647 | int:7"},
        {"negative", "-9" + zeros, "int:-2147483648"},
        {"leading zeros", zeros + "42", "int:42"},
        {"tiny fraction", "0." + zeros + "1", "real:0"},
        {"long fraction keeps its value", "2." + std::string(100000, '5'), "real:2.55556"},
    });
    CPdfLexer lexer(
        NewMemoryStream("1" + zeros + ".5 -1" + zeros + ". 1" + std::string(300, '0') + ".0"));
    EXPECT_EQ(lexer.GetObj().GetReal(), DBL_MAX);
    EXPECT_EQ(lexer.GetObj().GetReal(), -DBL_MAX);
    EXPECT_EQ(lexer.GetObj().GetReal(), 1e300);
    EXPECT_TRUE(lexer.GetObj().IsEOF());
}

TEST(LexerTest, Names) {
    RunCases({
        {"plain", "/Type/Page", "name:Type | name:Page"},
        {"escape", "/A#20B", "name:A B"},
        {"escape of a delimiter", "/#28#29#2F", "name:()/"},
        {"lower and upper hex", "/#4a#4A", "name:JJ"},
        {"escaped NUL kept", "/A#00B", "name:A\\x00B"},
        {"'#' at end of input", "/A#", "name:A#"},
        {"'#' and one digit at end of input", "/A#4", "name:A#4"},
        {"'#' and a non-hex byte", "/A#G1", "name:A#G1"},
        {"'#', one digit, a non-hex byte", "/A#4G", "name:A#4G"},
        {"'#', one digit, a delimiter", "/A#4/B", "name:A#4 | name:B"},
        {"'#', one digit, another escape", "/A#4#41", "name:A#4A"},
        {"'#' before white space", "/A# B", "name:A# | cmd:B"},
        {"empty name", "/ /", "name: | name:"},
        {"ended by white space and delimiters", "/a b/c[", "name:a | cmd:b | name:c | cmd:["},
    });
}

TEST(LexerTest, LiteralStrings) {
    RunCases({
        {"nesting", "(a(b(c)d)e)", "str:a(b(c)d)e"},
        {"escapes", "(\\n\\r\\t\\b\\f\\(\\)\\\\)", "str:\\x0a\\x0d\\x09\\x08\\x0c()\\x5c"},
        {"unknown escape keeps the byte", "(\\q\\%)", "str:q%"},
        {"escaped parenthesis does not nest", "(a\\(b)", "str:a(b"},
        {"octal two digits", "(\\12)", "str:\\x0a"},
        {"octal one digit", "(\\7)", "str:\\x07"},
        {"octal three digits", "(\\101)", "str:A"},
        {"octal stops after three", "(\\1011)", "str:A1"},
        {"octal stops at a non-octal digit", "(\\18)", "str:\\x018"},
        {"octal overflow wraps", "(\\777)", "str:\\xff"},
        {"continuation LF", "(a\\\nb)", "str:ab"},
        {"continuation CR", "(a\\\rb)", "str:ab"},
        {"continuation CR LF", "(a\\\r\nb)", "str:ab"},
        {"only one line end dropped", "(a\\\n\nb)", "str:a\\x0ab"},
        {"raw line ends kept", "(a\r\nb\rc)", "str:a\\x0d\\x0ab\\x0dc"},
        {"NUL kept", std::string("(a\0b)", 5), "str:a\\x00b"},
        {"empty", "()", "str:"},
        {"end of input ends it", "(abc", "str:abc"},
        {"unbalanced ends at input end", "(a(b)", "str:a(b)"},
        {"backslash at end of input", "(a\\", "str:a"},
        {"octal at end of input", "(a\\1", "str:a\\x01"},
        {"CR continuation at end of input", "(a\\\r", "str:a"},
        {"next token after the string", "(a)b", "str:a | cmd:b"},
    });
}

TEST(LexerTest, HexStrings) {
    RunCases({
        {"digits kept as read", "<4142>", "hex:4142"},
        {"white space kept", "<41 42\n>", "hex:41 42\\x0a"},
        {"empty", "<>", "hex:"},
        {"end of input ends it", "<ab", "hex:ab"},
        {"'<' at end of input", "<", "hex:"},
        {"followed by a token", "<41>/N", "hex:41 | name:N"},
    });
    CPdfLexer lexer(NewMemoryStream("<48 65 6> <>"));
    EXPECT_EQ(lexer.GetObj().GetStringBytes(), "He`");
    CPdfObject2 empty = lexer.GetObj();
    EXPECT_TRUE(empty.IsString());
    EXPECT_EQ(empty.GetStringBytes(), "");
}

TEST(LexerTest, EndOfInputIsSticky) {
    CPdfLexer lexer(NewMemoryStream("x"));
    EXPECT_TRUE(lexer.GetObj().IsCmd("x"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lexer.GetObj().IsEOF());
    }
}

TEST(LexerTest, NameAndKeywordLengthLimit) {
    const std::string atLimit(kMaxLexerNameLength, 'a');
    const std::string over(kMaxLexerNameLength + 1, 'a');
    CPdfLexer lexer(NewMemoryStream("/" + atLimit + " /" + over + " 1 " + atLimit + " " + over +
                                    " 2 /" + over.substr(2) + "#41"));
    CPdfObject2 name = lexer.GetObj();
    ASSERT_TRUE(name.IsName());
    EXPECT_EQ(name.GetText().size(), kMaxLexerNameLength);
    EXPECT_TRUE(lexer.GetObj().IsError());
    EXPECT_EQ(lexer.GetObj().GetInt(), 1);  // reading resumes after the long name
    CPdfObject2 word = lexer.GetObj();
    ASSERT_TRUE(word.IsCmd());
    EXPECT_EQ(word.GetText().size(), kMaxLexerNameLength);
    EXPECT_TRUE(lexer.GetObj().IsError());
    EXPECT_EQ(lexer.GetObj().GetInt(), 2);
    // The limit counts bytes after escapes: three input bytes make one.
    CPdfObject2 escaped = lexer.GetObj();
    ASSERT_TRUE(escaped.IsName());
    EXPECT_EQ(escaped.GetText().size(), kMaxLexerNameLength);
}

TEST(LexerTest, StringLengthLimit) {
    const std::string atLimit(kMaxLexerStringLength, 'x');
    {
        CPdfLexer lexer(NewMemoryStream("(" + atLimit + ")(" + atLimit + "y) 3"));
        EXPECT_EQ(lexer.GetObj().GetText().size(), kMaxLexerStringLength);
        EXPECT_TRUE(lexer.GetObj().IsError());
        EXPECT_EQ(lexer.GetObj().GetInt(), 3);
    }
    {
        CPdfLexer lexer(NewMemoryStream("<" + atLimit + "><" + atLimit + "0> 4"));
        EXPECT_EQ(lexer.GetObj().GetStringObject()->GetLength(),
                  static_cast<int>(kMaxLexerStringLength));
        EXPECT_TRUE(lexer.GetObj().IsError());
        EXPECT_EQ(lexer.GetObj().GetInt(), 4);
    }
}

TEST(LexerTest, TokenLeavesTheStreamOnItsEnd) {
    // A caller that reads raw bytes after a token (stream data after the
    // keyword "stream") finds the byte that ended the token.
    CPdfLexer lexer(NewMemoryStream("stream\r\nDATA"));
    EXPECT_TRUE(lexer.GetObj().IsCmd("stream"));
    EXPECT_EQ(lexer.GetPos(), 6);
    lexer.SkipToNextLine();
    EXPECT_EQ(lexer.GetPos(), 8);
    EXPECT_EQ(lexer.GetChar(), 'D');

    struct LineCase {
        const char* in;
        int64_t want;
    };
    const LineCase kLines[] = {{"ab\ncd", 3},   {"ab\rcd", 3}, {"ab\r\ncd", 4},
                               {"ab\n\ncd", 3}, {"abcd", 4},   {"", 0}};
    for (const LineCase& c : kLines) {
        CPdfLexer line(NewMemoryStream(c.in));
        line.SkipToNextLine();
        EXPECT_EQ(line.GetPos(), c.want) << Describe(CPdfObject2::MakeString(c.in));
    }
}

TEST(LexerTest, CharacterClasses) {
    std::string white, delimiters;
    for (int c = -1; c < 256; ++c) {
        if (CPdfLexer::IsWhite(c)) {
            white.push_back(static_cast<char>(c));
        }
        if (CPdfLexer::IsDelimiter(c)) {
            delimiters.push_back(static_cast<char>(c));
        }
        EXPECT_EQ(CPdfLexer::IsRegular(c),
                  c >= 0 && !CPdfLexer::IsWhite(c) && !CPdfLexer::IsDelimiter(c))
            << c;
    }
    EXPECT_EQ(white, std::string("\0\t\n\f\r ", 6));
    EXPECT_EQ(delimiters, "%()/<>[]{}");
}

}  // namespace
