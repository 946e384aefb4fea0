// Parsing content streams into operators and rendering them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/OperatorTable.h"
#include "tests/pdf/content/content_test_util.h"

using namespace content_test;

namespace {

// A string literal with its NUL bytes.
template <size_t N> std::string Lit(const char (&text)[N]) { return std::string(text, N - 1); }

// Keywords of the parsed operators, joined by "|".
std::string Keywords(const CPdfContentStream& stream) {
    std::string out;
    for (int i = 0; i < stream.GetOperatorCount(); ++i) {
        out += (i == 0 ? "" : "|") + stream.GetOperator(i)->GetKeyword();
    }
    return out;
}

struct RoundTripCase {
    const char* name;
    std::string in;
    const char* keywords;
    std::string want;  // RenderUnchanged
};

TEST(ContentParser, ParsesAndRendersUnchanged) {
    const std::vector<RoundTripCase> cases = {
        {"empty", "", "", ""},
        {"only white space and comments", std::string(" \t\r\n") + '\0' + " % q Q BT\r% x", "", ""},
        {"path operator", "1 2 m", "m", "1 2 m\r\n"},
        {"operands of every kind", "/N1 -3 .5 (a\\)b) <4A4b> [1 /x] <</K 1>> gs",
         "gs", "/N1 -3 0.500000 <612962> <4A4b> [ 1 /x] <<\r\n/K 1\r\n>> gs\r\n"},
        {"text object", "BT /F1 12 Tf 72 700 Td (Hi) Tj ET",
         "BT|Tf|Td|Tj|ET", "BT\r\n/F1 12 Tf\r\n72 700 Td\r\n<4869> Tj\r\nET\r\n"},
        {"show operators", "[(a) -250 (b)] TJ (c) ' 1 2 (d) \"", "TJ|'|\"",
         "[ <61> -250 <62>] TJ\r\n<63> '\r\n1 2 <64> \"\r\n"},
        {"nested q and Q", "q q 1 0 0 1 5 5 cm Q Q", "q|q|cm|Q|Q",
         "q\r\nq\r\n1 0 0 1 5 5 cm\r\nQ\r\nQ\r\n"},
        {"marked content", "/Span <</MCID 3>> BDC EMC", "BDC|EMC",
         "/Span <<\r\n/MCID 3\r\n>> BDC\r\nEMC\r\n"},
        // Kept quirk: "BT" and "ET" are split off wherever they start a token.
        {"BTx is BT and x", "BTx ETET", "BT|x|ET|ET", "BT\r\nx\r\nET\r\nET\r\n"},
        {"BT inside a keyword is not split", "xBT", "xBT", "xBT\r\n"},
        {"true false null are keywords", "true false null", "true|false|null",
         "true\r\nfalse\r\nnull\r\n"},
        {"keyword longer than five bytes", "1 abcdefghijkl", "abcdefghijkl", "1 abcdefghijkl\r\n"},
        // Stray closers and braces are skipped; operands stay pending.
        {"closing bracket in a text object", "BT ] ET", "BT|ET", "BT\r\nET\r\n"},
        {"braces", "{ }", "", ""},
        {"every stray delimiter", ") > ] } { 1 ) 2 m", "m", "1 2 m\r\n"},
        // Operands behind the last operator have no operator to belong to.
        {"number at the very end", "q 12", "q", "q\r\n"},
        {"name at the very end", "q /Ab", "q", "q\r\n"},
        {"form feed is not white space", "q\fQ", "q\fQ", "q\fQ\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Parse(c.in);
        EXPECT_EQ(Keywords(*stream), c.keywords);
        EXPECT_EQ(RenderUnchanged(*stream), c.want);
        // The rendering parses back to itself.
        EXPECT_EQ(RenderUnchanged(*Parse(c.want)), c.want);
    }
}

TEST(ContentParser, EveryTableKeywordParsesAsOneOperator) {
    for (int i = 0; i < GetOperatorTableSize(); ++i) {
        const std::string keyword = GetOperatorEntry(i).keyword;
        if (keyword == "BI") {
            continue;  // an inline image, below
        }
        SCOPED_TRACE(keyword);
        auto stream = Parse("1 " + keyword + "\n");
        ASSERT_EQ(stream->GetOperatorCount(), 1);
        EXPECT_EQ(stream->GetOperator(0)->GetKeyword(), keyword);
        EXPECT_EQ(RenderUnchanged(*stream), "1 " + keyword + "\r\n");
    }
}

struct InlineImageCase {
    const char* name;
    std::string in;
    std::string raw;   // between BI and EI
    std::string want;  // RenderUnchanged
};

TEST(ContentParser, InlineImagesKeepTheirBytes) {
    const std::string binary("\x00" "EI\t" "\xff" "EIx" "\r" "E" "\x01" "I", 12);
    const std::vector<InlineImageCase> cases = {
        {"space, dictionary, one sample, space", "BI /W 1 /H 1 ID x EI\n",
         " /W 1 /H 1 ID x ", "BI /W 1 /H 1 ID x EI\r\n"},
        {"EI followed by TAB or a letter is data", "q BI ID " + binary + " EI\rQ",
         " ID " + binary + " ", "q\r\nBI ID " + binary + " EI\r\nQ\r\n"},
        {"EI then CR", "BI ID \x80" "EI\r", " ID \x80", "BI ID \x80" "EI\r\n"},
        {"no bytes between", "BIEI ", "", "BIEI\r\n"},
        {"pending operands are dropped", "1 2 BI ID z EI Q", " ID z ", "BI ID z EI\r\nQ\r\n"},
        {"sample bytes ending in E", "BI ID EEI ", " ID E", "BI ID EEI\r\n"},
        // Samples holding "EI" and a space: an end after which the bytes do not
        // read as content is passed over for one after which they do.
        {"EI SPACE inside the samples", Lit("BI /W 2 ID \x01" "EI \x89\xfe\0 EI\nQ"),
         Lit(" /W 2 ID \x01" "EI \x89\xfe\0 "), Lit("BI /W 2 ID \x01" "EI \x89\xfe\0 EI\r\nQ\r\n")},
        {"EI LF and a binary word inside", "BI ID EI\na\x90z EI\rEI\nET", " ID EI\na\x90z ",
         "BI ID EI\na\x90z EI\r\nEI\r\nET\r\n"},
        // ASCII85 samples (any printable byte, line ends anywhere) end at "~>".
        {"ASCII85 samples holding EI LF", "BI /W 2 /F /A85 ID 9jqo^EI\nBl(DM~>\nEI\nQ",
         " /W 2 /F /A85 ID 9jqo^EI\nBl(DM~>\n", "BI /W 2 /F /A85 ID 9jqo^EI\nBl(DM~>\nEI\r\nQ\r\n"},
        {"ASCII85 first in a filter array", "BI /Filter [/ASCII85Decode /FlateDecode] /DP <</K 1>> ID EI a~>EI Q",
         " /Filter [/ASCII85Decode /FlateDecode] /DP <</K 1>> ID EI a~>",
         "BI /Filter [/ASCII85Decode /FlateDecode] /DP <</K 1>> ID EI a~>EI\r\nQ\r\n"},
        {"ASCII85 not the first filter", "BI /F [/Fl /A85] ID EI a~> EI Q", " /F [/Fl /A85] ID ",
         "BI /F [/Fl /A85] ID EI\r\na~\r\nEI\r\nQ\r\n"},
        {"content after the first end", "BI ID x EI 1 0 0 RG BI ID y EI\n",
         " ID y ", "BI ID x EI\r\n1 0 0 RG\r\nBI ID y EI\r\n"},
        {"no end followed by content: the first", "BI ID x EI \x80 EI \x81",
         " ID x ", "BI ID x EI\r\n\x80\r\nEI\r\n\x81\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Parse(c.in);
        const CInlineImage* image = nullptr;
        for (int i = 0; i < stream->GetOperatorCount(); ++i) {
            if (auto* found = dynamic_cast<const CInlineImage*>(stream->GetOperator(i))) {
                image = found;
            }
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetOperandCount(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->GetRawData()),
                              static_cast<size_t>(image->GetRawLength())),
                  c.raw);
        const std::string rendered = RenderUnchanged(*stream);
        EXPECT_EQ(rendered, c.want);
        EXPECT_EQ(RenderUnchanged(*Parse(rendered)), rendered);
    }
}

struct ErrorCase {
    const char* name;
    std::string in;
    const char* want;
};

TEST(ContentParser, ReportsMalformedContent) {
    const std::vector<ErrorCase> cases = {
        {"image without EI", "BI /W 1 ID xyz", "CPdfContentStream::ParseFromBuf() : Invalid inline image"},
        {"EI followed by TAB only", "BI ID x EI\t", "CPdfContentStream::ParseFromBuf() : Invalid inline image"},
        {"EI at the very end", "BI ID x EI", "CPdfContentStream::ParseFromBuf() : Invalid inline image"},
        {"BI at the very end", "q BI", "CPdfContentStream::ParseFromBuf() : Invalid inline image"},
        {"unterminated string", "(abc Tj",
         "CPdfString::ParseFromBuf() : Malformed string - trailing ')' not found or unbalanced "
         "number of '(' and ')'"},
        {"unterminated array", "[1 2", "CPdfArray::ParseFromBuf() : Closing bracket not found"},
        {"bad hex string", "<4G> Tj",
         "CPdfString::ParseFromBuf() : Invalid character in hex string - not hex digit"},
        {"letters in a number", "12ab m", "CPdfNumeric::ParseFromBuf() : Unexpected non-numeric character"},
        {"deep arrays", std::string(100000, '['),
         "CPdfArray::ParseFromBuf() : Objects nested too deeply"},
        {"deep dictionaries", [] {
             std::string deep;
             for (int i = 0; i < 300; ++i) {
                 deep += "<</a ";
             }
             return deep;
         }(),
         "CPdfDictionary::ParseFromBuf() : Objects nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { Parse(c.in); }), c.want);
    }
}

TEST(ContentParser, NestingAtTheLimitParses) {
    const std::string atLimit = std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']') + " TJ";
    auto stream = Parse(atLimit);
    ASSERT_EQ(stream->GetOperatorCount(), 1);
    const std::string deeper = "[" + atLimit;
    EXPECT_NE(ErrorOf([&] { Parse(deeper); }), "");
}

TEST(ContentParser, CapsTheObjectsOfOneStream) {
    // "[1 [2]] TJ": the array, 1, the inner array, 2, and TJ are five objects.
    const std::string content = "[1 [2]] TJ";
    const auto parse = [&](int64_t limit) {
        size_t consumed = 0;
        std::unique_ptr<CPdfContentStream> stream(CPdfContentStream::ParseFromBuf(
            Bytes(content), content.size(), consumed, 1, limit));
        return stream->GetOperatorCount();
    };
    EXPECT_EQ(parse(5), 1);
    EXPECT_EQ(ErrorOf([&] { parse(4); }),
              "CPdfContentStream::ParseFromBuf() : Too many objects in content stream");
}

TEST(ContentParser, CountsTheBytesOfTokens) {
    const std::string content = "  q % comment\r\n Q BT 12 (ab) BI ID x EI\n";
    size_t consumed = 99;
    std::unique_ptr<CPdfContentStream> stream(
        CPdfContentStream::ParseFromBuf(Bytes(content), content.size(), consumed, 1));
    // q, Q, BT, 12, (ab), and "BI ID x EI".
    EXPECT_EQ(consumed, 1u + 1 + 2 + 2 + 4 + 10);
    EXPECT_EQ(stream->GetPageNumber(), 0);  // the caller sets it
}

TEST(ContentParser, GivesEveryOperatorANewSerial) {
    auto first = Parse("q Q BI ID x EI\n");
    auto second = Parse("q");
    ASSERT_EQ(first->GetOperatorCount(), 3);
    const int a = first->GetOperator(0)->GetSerial();
    EXPECT_EQ(first->GetOperator(1)->GetSerial(), a + 1);
    EXPECT_EQ(first->GetOperator(2)->GetSerial(), a + 2);
    EXPECT_GT(second->GetOperator(0)->GetSerial(), a + 2);
}

TEST(ContentParser, CloneIsDeepWithFreshSerials) {
    auto stream = Parse("BT (abc) Tj BI ID \x01\x02 EI\n[(x)] TJ ET");
    stream->SetPageNumber(7);
    std::unique_ptr<CPdfContentStream> copy(static_cast<CPdfContentStream*>(stream->Clone()));
    EXPECT_EQ(copy->GetType(), kPdfTypeContentStream);
    EXPECT_EQ(copy->GetPageNumber(), 7);
    const std::string before = RenderUnchanged(*stream);
    EXPECT_EQ(RenderUnchanged(*copy), before);
    ASSERT_EQ(copy->GetOperatorCount(), stream->GetOperatorCount());
    for (int i = 0; i < copy->GetOperatorCount(); ++i) {
        EXPECT_NE(copy->GetOperator(i)->GetSerial(), stream->GetOperator(i)->GetSerial());
    }
    // Changing the copy's operand leaves the original alone.
    dynamic_cast<CPdfString*>(copy->GetOperator(1)->GetOperand(0))->SetBytes("zz");
    EXPECT_EQ(RenderUnchanged(*stream), before);
    EXPECT_NE(RenderUnchanged(*copy), before);
}

TEST(ContentParser, RenderingBudgetCoversEveryOperator) {
    const std::vector<std::string> contents = {
        "1 2 m", "1 averyveryverylongkeyword", "BI ID \x01 EI\n", "[(a) 1 [2 3]] TJ",
        "/Span <</MCID 3 /Alt (x)>> BDC", "99999999999 -1.5 12345.678901 Td", ""};
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        auto stream = Parse(content);
        const std::string rendered = RenderUnchanged(*stream);
        EXPECT_LE(static_cast<int64_t>(rendered.size()), stream->GetMaxRenderingLen());
        for (int i = 0; i < stream->GetOperatorCount(); ++i) {
            const CPdfOperator& op = *stream->GetOperator(i);
            std::string one;
            op.AppendRendering(one);
            EXPECT_LE(static_cast<int64_t>(one.size()), op.GetMaxRenderingLen());
        }
    }
}

TEST(ContentParser, OperatorRendering) {
    CPdfOperator op("m");
    op.AddOperand(new CPdfNumeric(1));
    op.AddOperand(new CPdfNumeric(2));
    unsigned char* buffer = nullptr;
    int length = 0;
    op.Render(buffer, length);
    CHeapBytes owned(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length)),
              "1 2 m");

    CPdfContentStream stream;
    stream.AddOperator(op.Clone());
    EXPECT_EQ(RenderUnchanged(stream), "1 2 m\r\n");

    // An operand that has no rendering.
    CPdfOperator bad("Do");
    bad.AddOperand(new CPdfDictionaryEntry("K", nullptr, false));
    EXPECT_EQ(ErrorOf([&] { bad.GetMaxRenderingLen(); }),
              "CPdfOperator::GetMaxRenderingLen() : Non-renderable object in the operator "
              "argument list");
    EXPECT_EQ(ErrorOf([&] {
                  unsigned char* b = nullptr;
                  int n = 0;
                  bad.Render(b, n);
                  std::free(b);
              }),
              "CPdfOperator::Render() : Non-renderable object in the operator argument list");
}

}  // namespace
