// CPdfStream::Decode85 (ISO 32000-1 7.4.3).
#include <gtest/gtest.h>

#include <string>

#include "pdf/objects/PdfObjects.h"

namespace {

std::string DataOf(const CPdfStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetDataLength()));
}

int LengthEntry(const CPdfStream& stream) {
    const auto* length = dynamic_cast<const CPdfNumeric*>(stream.GetDictionary().Get("Length"));
    return length != nullptr ? length->GetInt() : -1;
}

TEST(Ascii85, Decode) {
    struct Case {
        const char* name;
        std::string in;
        std::string want;   // the data afterwards
        const char* error;  // or the message raised (the data then stays as it was)
    };
    const Case kCases[] = {
        {"final group of four characters", "E+EP~>", "pdf", nullptr},
        {"whole groups and a final one", "BOu!rD]j7BEbo7~>", "hello world", nullptr},
        {"largest group", "s8W-!~>", "\xff\xff\xff\xff", nullptr},
        {"smallest non-zero group", "!!!!\"~>", std::string("\0\0\0\1", 4), nullptr},
        {"z stands for four zero bytes", "zE+EP~>", std::string("\0\0\0\0pdf", 7), nullptr},
        {"z twice", "zz~>", std::string(8, '\0'), nullptr},
        {"ignored bytes between digits", std::string("E\0+\b\tE\n\f\rP \x7f~>", 14), "pdf",
         nullptr},
        {"a single final character gives nothing", "E~>", "", nullptr},
        {"final group of two characters", "E+~>", "p", nullptr},
        {"end marker only", "~>", "", nullptr},
        {"bytes after the end marker are ignored", "E+EP~>junk", "pdf", nullptr},
        {"a group above 2^32 - 1 keeps its low 32 bits", "uuuuu~>", "\x08\x78\x0e\xc4", nullptr},
        {"no end marker: data unchanged", "E+EP", "E+EP", nullptr},
        {"z inside a group", "E+zEP~>", "E+zEP~>", "z inside ascii85 5-tuple"},
        {"~ followed by another byte", "E+EP~x", "E+EP~x", "~ without > in ascii85 section"},
        {"~ as the last byte", "E+EP~", "E+EP~", "~ without > in ascii85 section"},
        {"character above u", "E+vP~>", "E+vP~>", "Bad character in ascii85 region"},
        {"control character", "E+\x01P~>", "E+\x01P~>", "Bad character in ascii85 region"},
        {"byte above 127", "E+\xffP~>", "E+\xffP~>", "Bad character in ascii85 region"},
    };
    for (const Case& c : kCases) {
        CPdfStream stream;
        stream.SetDataCopy(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        try {
            stream.Decode85(stream.GetData(), stream.GetDataLength());
            EXPECT_EQ(c.error, nullptr) << c.name << ": nothing raised";
        } catch (const PdfExcpt& e) {
            EXPECT_EQ(e.GetLocation(), "CPdfStream::Decode85()") << c.name;
            EXPECT_EQ(e.GetMessage(), c.error != nullptr ? c.error : "") << c.name;
        }
        EXPECT_EQ(DataOf(stream), c.want) << c.name;
        EXPECT_EQ(LengthEntry(stream), stream.GetDataLength()) << c.name;
    }
}

}  // namespace
