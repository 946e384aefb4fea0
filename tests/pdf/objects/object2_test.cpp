// Stream-parser values: copies, stream references and container lookups.
#include "pdf/objects/Object2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "pdf/file/Stream2.h"
#include "pdf/objects/PdfObjects.h"
#include "tests/pdf/objects/object2_test_util.h"

using object2_test::CFakeFetcher;
using object2_test::Describe;

namespace {

// A memory stream that reports its deletion.
class CWatchedStream : public CPdfMemoryStream {
public:
    explicit CWatchedStream(bool* deleted)
        : CPdfMemoryStream(reinterpret_cast<const unsigned char*>("abc"), 0, 3, false,
                           CPdfObject2()),
          m_deleted(deleted) {}
    ~CWatchedStream() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

CPdfObject2 ArrayOf(std::initializer_list<CPdfObject2> items, IPdfFetcher* fetcher = nullptr) {
    auto array = std::make_unique<CPdfArray2>(fetcher);
    for (const CPdfObject2& item : items) {
        array->Add(item);
    }
    return CPdfObject2::MakeArray(std::move(array));
}

TEST(Object2Test, StreamValueHoldsOneReferencePerCopy) {
    bool deleted = false;
    auto* stream = new CWatchedStream(&deleted);
    {
        CPdfObject2 original = CPdfObject2::MakeStream(stream);  // takes our reference
        CPdfObject2 copy = original;
        CPdfObject2 assigned = CPdfObject2::MakeInt(1);
        assigned = copy;
        EXPECT_EQ(assigned.GetStream(), stream);
        original = CPdfObject2::MakeNull();
        copy = CPdfObject2::MakeNull();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(object2_test::ReadAll(assigned.GetStream()), "abc");

        CPdfObject2 moved = std::move(assigned);
        EXPECT_EQ(assigned.GetStream(), nullptr);  // NOLINT: the moved-from state is the point
        EXPECT_TRUE(assigned.IsNone());            // NOLINT: the moved-from state is the point
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(Object2Test, StreamInsideCopiedArrayKeepsItsReference) {
    bool deleted = false;
    CPdfObject2 copy;
    {
        CPdfObject2 array = ArrayOf({CPdfObject2::MakeStream(new CWatchedStream(&deleted))});
        copy = array;
    }
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(copy.GetArray()->At(0).IsStream());
    copy = CPdfObject2();
    EXPECT_TRUE(deleted);
}

TEST(Object2Test, CopiesOfContainersAreDeep) {
    auto dict = std::make_unique<CPdfDictionary2>(nullptr);
    dict->Add("A", ArrayOf({CPdfObject2::MakeInt(1)}));
    CPdfObject2 original = CPdfObject2::MakeDict(std::move(dict));
    CPdfObject2 copy = original;
    copy.GetDict()->Add("B", CPdfObject2::MakeInt(2));
    CPdfObject2 inner = copy.GetDict()->LookupNF("A");
    inner.GetArray()->Add(CPdfObject2::MakeInt(9));
    EXPECT_EQ(Describe(original), "<</A [int:1]>>");
    EXPECT_EQ(Describe(copy), "<</A [int:1] /B int:2>>");

    CPdfObject2 hex = CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("41"));
    CPdfObject2 hexCopy = hex;
    EXPECT_NE(hexCopy.GetStringObject(), hex.GetStringObject());
    EXPECT_EQ(hexCopy.GetStringBytes(), "A");
}

TEST(Object2Test, AssigningAnElementOfItselfIsSafe) {
    CPdfObject2 v = ArrayOf({ArrayOf({CPdfObject2::MakeName("X")})});
    v = v.GetArray()->At(0);
    EXPECT_EQ(Describe(v), "[name:X]");
    v = v.GetArray()->At(0);
    EXPECT_EQ(Describe(v), "name:X");
    const CPdfObject2& self = v;
    v = self;
    EXPECT_EQ(Describe(v), "name:X");
}

TEST(Object2Test, StringBytes) {
    struct Case {
        const char* name;
        CPdfObject2 value;
        std::string want;
    };
    const Case kCases[] = {
        {"literal keeps NUL", CPdfObject2::MakeString(std::string("a\0b", 3)),
         std::string("a\0b", 3)},
        {"hex digits decoded", CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("4142")),
         "AB"},
        {"white space between digits skipped",
         CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("4 1\n42")), "AB"},
        {"odd final digit padded with 0",
         CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("414")), "A@"},
        {"hex zero byte kept", CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("0041")),
         std::string("\0A", 2)},
        {"empty hex", CPdfObject2::MakeStringObject(CPdfString::CreateHexForm("")), ""},
        {"name is not a string", CPdfObject2::MakeName("AB"), ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.value.GetStringBytes(), c.want) << c.name;
    }
    EXPECT_TRUE(kCases[1].value.IsString());
    EXPECT_FALSE(kCases[6].value.IsString());
}

TEST(Object2Test, NumbersAndPredicates) {
    EXPECT_DOUBLE_EQ(CPdfObject2::MakeInt(-3).GetNum(), -3.0);
    EXPECT_DOUBLE_EQ(CPdfObject2::MakeReal(2.5).GetNum(), 2.5);
    EXPECT_TRUE(CPdfObject2::MakeReal(2.5).IsNum());
    EXPECT_FALSE(CPdfObject2::MakeName("1").IsNum());
    EXPECT_TRUE(CPdfObject2::MakeCmd("obj").IsCmd("obj"));
    EXPECT_FALSE(CPdfObject2::MakeName("obj").IsCmd("obj"));
    EXPECT_TRUE(CPdfObject2().IsNone());
}

TEST(Object2Test, DictionaryLookupResolvesOneReference) {
    CFakeFetcher fetcher;
    fetcher.Put(5, 0, CPdfObject2::MakeInt(42));
    fetcher.Put(6, 0, CPdfObject2::MakeRef(5, 0));  // an object that is itself a reference
    CPdfDictionary2 dict(&fetcher);
    dict.Add("Direct", CPdfObject2::MakeName("D"));
    dict.Add("Ref", CPdfObject2::MakeRef(5, 0));
    dict.Add("Chain", CPdfObject2::MakeRef(6, 0));
    dict.Add("Missing", CPdfObject2::MakeRef(7, 0));
    dict.Add("Direct", CPdfObject2::MakeName("second"));

    struct Case {
        const char* key;
        std::string resolved;
        std::string stored;
    };
    const Case kCases[] = {
        {"Direct", "name:D", "name:D"},  // the first of a repeated key wins
        {"Ref", "int:42", "ref:5,0"},   {"Chain", "ref:5,0", "ref:6,0"},
        {"Missing", "null", "ref:7,0"}, {"Absent", "null", "null"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Describe(dict.Lookup(c.key)), c.resolved) << c.key;
        EXPECT_EQ(Describe(dict.LookupNF(c.key)), c.stored) << c.key;
    }
    EXPECT_TRUE(dict.Has("Chain"));
    EXPECT_FALSE(dict.Has("Absent"));
    EXPECT_EQ(fetcher.calls, 3);  // Ref, Chain, Missing: once each

    CPdfDictionary2 detached(nullptr);
    detached.Add("Ref", CPdfObject2::MakeRef(5, 0));
    EXPECT_EQ(Describe(detached.Lookup("Ref")), "null");
    EXPECT_EQ(Describe(detached.LookupNF("Ref")), "ref:5,0");
}

TEST(Object2Test, ArrayGetResolvesAndChecksTheIndex) {
    CFakeFetcher fetcher;
    fetcher.Put(1, 0, CPdfObject2::MakeBool(true));
    CPdfObject2 v = ArrayOf({CPdfObject2::MakeRef(1, 0), CPdfObject2::MakeInt(2)}, &fetcher);
    const CPdfArray2& array = *v.GetArray();
    EXPECT_EQ(Describe(array.Get(0)), "bool:true");
    EXPECT_EQ(Describe(array.GetNF(0)), "ref:1,0");
    EXPECT_EQ(Describe(array.Get(1)), "int:2");
    for (int index : {-1, 2, 1 << 30}) {
        EXPECT_EQ(Describe(array.Get(index)), "null") << index;
        EXPECT_EQ(Describe(array.GetNF(index)), "null") << index;
    }
    // The copy of an array keeps its fetcher.
    CPdfObject2 copy = v;
    EXPECT_EQ(Describe(copy.GetArray()->Get(0)), "bool:true");
    copy.GetArray()->SetFetcher(nullptr);
    EXPECT_EQ(Describe(copy.GetArray()->Get(0)), "null");
}

}  // namespace
