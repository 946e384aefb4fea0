// Round trip: what the engine writes, it reads back as an equal object, and
// writing that again gives the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/objects_test_util.h"

using objects_test::ParseBody;
using objects_test::RenderOf;
using objects_test::SameObject;

namespace {

std::string AllBytes(int from) {
    std::string bytes;
    for (int b = from; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Renders `object` inside an indirect object, reads that back the way a loaded
// file is read and checks equality and a stable second rendering.
void ExpectRoundTrip(const char* name, IPdfObject* object) {
    CPdfIndirect original(5, 0);
    original.SetDirect(object);
    const std::string first = RenderOf(original);

    size_t consumed = 0;
    std::unique_ptr<CPdfIndirect> reread(CPdfIndirect::ParseFromBuf(
        5, 0, reinterpret_cast<const unsigned char*>(first.data()), first.size(), consumed));
    EXPECT_EQ(consumed, first.size()) << name;
    reread->InternalParse();
    EXPECT_TRUE(SameObject(object, reread->GetDirect())) << name << "\n" << first;
    EXPECT_EQ(RenderOf(*reread), first) << name;
}

TEST(RoundTrip, BuiltObjectsOfEveryKind) {
    ExpectRoundTrip("null", new CPdfNull());
    ExpectRoundTrip("true", new CPdfBoolean(true));
    ExpectRoundTrip("false", new CPdfBoolean(false));
    ExpectRoundTrip("integer", new CPdfNumeric(-2147483647 - 1));
    ExpectRoundTrip("real", CPdfNumeric::CreateReal(-12.625));
    ExpectRoundTrip("string of every byte value", new CPdfString(AllBytes(0)));
    ExpectRoundTrip("empty string", new CPdfString());
    ExpectRoundTrip("name of every byte but NUL", new CPdfName(AllBytes(1)));
    ExpectRoundTrip("name A#42", new CPdfName("A#42"));
    ExpectRoundTrip("name with form feed", new CPdfName("A\fB"));
    ExpectRoundTrip("name Caf\\xE9", new CPdfName("Caf\xE9"));
    ExpectRoundTrip("name of delimiters", new CPdfName("()<>[]{}/%# "));
    ExpectRoundTrip("empty name", new CPdfName(""));

    auto* array = new CPdfArray();
    for (int i = 0; i < 25; ++i) {
        array->Append(new CPdfIndirectRef(i, i % 3));
    }
    array->Append(new CPdfArray());
    array->Append(new CPdfDictionary());
    ExpectRoundTrip("array across several lines", array);

    auto* dict = new CPdfDictionary();
    dict->Set(AllBytes(1), new CPdfName(AllBytes(1)));
    dict->Set("Title", new CPdfString(std::string("unbalanced ) (( paren")));
    dict->Set("Z", new CPdfString(std::string(")")));
    auto* inner = new CPdfArray();
    auto* innerDict = new CPdfDictionary();
    innerDict->Set("S", new CPdfString(AllBytes(0)));
    innerDict->Set("N", CPdfNumeric::CreateReal(0.5));
    inner->Append(innerDict);
    inner->Append(new CPdfBoolean(false));
    dict->Set("Kids", inner);
    ExpectRoundTrip("nested containers", dict);

    auto* stream = new CPdfStream();
    stream->GetDictionary().Set("Filter", new CPdfName("FlateDecode"));
    stream->GetDictionary().Set("stream", new CPdfString(std::string("endstream")));
    const std::string data = "\n" + AllBytes(0) + "endstream\r\n";
    stream->SetDataCopy(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    ExpectRoundTrip("stream whose data looks like syntax", stream);

    auto* empty = new CPdfStream();
    empty->SetDataCopy(nullptr, 0);
    ExpectRoundTrip("empty stream", empty);
}

// Bodies as files spell them: after one write they reach a fixed point.
TEST(RoundTrip, ParsedBodiesReachAFixedPoint) {
    const std::string bodies[] = {
        "<</Type/Catalog/Pages 2 0 R/Names<</Dests 9 0 R>>>>",
        "[1 2.5 -3 (lit\\)eral) <4142 43> /N#23ame [[[]]] << /K [true false null] >>]",
        "<</Title (a) b) /Author (x)>>",
        "<</Length 3 0 R/Filter/FlateDecode>>\nstream\r\nxyz\r\nendstream",
        std::string("(\xFE\xFF\0A\0B)", 8),
        "-.25",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        std::unique_ptr<CPdfIndirect> parsed = ParseBody(body);
        const std::string first = RenderOf(*parsed);
        size_t consumed = 0;
        std::unique_ptr<CPdfIndirect> again(CPdfIndirect::ParseFromBuf(
            1, 0, reinterpret_cast<const unsigned char*>(first.data()), first.size(), consumed));
        again->InternalParse();
        EXPECT_TRUE(SameObject(parsed->GetDirect(), again->GetDirect())) << body;
        EXPECT_EQ(RenderOf(*again), first) << body;
    }
}

}  // namespace
