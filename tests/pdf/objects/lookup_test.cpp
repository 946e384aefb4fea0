// Typed look-ups: only direct values of the wanted type count.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/objects/PdfLookup.h"
#include "tests/pdf/objects/objects_test_util.h"

namespace {

TEST(Lookup, DirectValuesOfTheWantedTypeOnly) {
    std::unique_ptr<CPdfIndirect> body = objects_test::ParseBody(
        "<</I 7 /R 2.5 /B false /N /Page /S <687474703a> /Ref 4 1 R /A [1 2.5 /x]>>");
    const auto& dict = *static_cast<CPdfDictionary*>(body->GetDirect());

    int i = 0;
    EXPECT_TRUE(LookupInt(dict, "I", &i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(LookupInt(dict, "R", &i));  // a real is not an integer
    EXPECT_FALSE(LookupInt(dict, "Ref", &i));
    EXPECT_FALSE(LookupInt(dict, "Missing", &i));

    double d = 0;
    EXPECT_TRUE(LookupNumber(dict, "R", &d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(LookupNumber(dict, "I", &d));
    EXPECT_EQ(d, 7.0);
    EXPECT_FALSE(LookupNumber(dict, "N", &d));

    bool b = true;
    EXPECT_TRUE(LookupBool(dict, "B", &b));
    EXPECT_FALSE(b);

    std::string s;
    EXPECT_TRUE(LookupName(dict, "N", &s));
    EXPECT_EQ(s, "Page");
    EXPECT_FALSE(LookupName(dict, "S", &s));
    EXPECT_TRUE(LookupStringBytes(dict, "S", &s));
    EXPECT_EQ(s, "http:");  // hex form decoded

    int obj = 0;
    int gen = 0;
    EXPECT_TRUE(LookupRef(dict, "Ref", &obj, &gen));
    EXPECT_EQ(obj, 4);
    EXPECT_EQ(gen, 1);

    const CPdfArray* array = LookupDirect<CPdfArray>(dict, "A");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(LookupDirect<CPdfDictionary>(dict, "A"), nullptr);
    EXPECT_TRUE(LookupInt(*array, 0, &i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(LookupNumber(*array, 1, &d));
    EXPECT_FALSE(LookupInt(*array, 2, &i));
    EXPECT_FALSE(LookupInt(*array, 3, &i));
    EXPECT_FALSE(LookupInt(*array, -1, &i));
    EXPECT_NE(LookupDirect<CPdfName>(*array, 2), nullptr);
}

}  // namespace
