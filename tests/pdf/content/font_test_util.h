// Helpers of the font tests: a document of objects written as PDF text, and a
// builder of small compact (CFF) font programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "pdf/content/Font.h"
#include "pdf/content/ObjectResolver.h"
#include "pdf/objects/PdfObjects.h"

namespace font_test {

// Stored objects by number (generation 0), resolved the way the document
// resolves them: the direct value of the stored object, parsed on first use.
class CFakeDocument : public IPdfObjectResolver {
public:
    // `body` is what stands between "obj" and "endobj".
    void Add(int objNum, const std::string& body) {
        const std::string text = std::to_string(objNum) + " 0 obj " + body + " endobj";
        size_t consumed = 0;
        m_objects[objNum].reset(CPdfIndirect::ParseFromBuf(
            objNum, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), consumed));
    }
    // An object whose stored value is `value` (adopted). The parser never
    // stores a bare reference as an object's value; this can.
    void AddValue(int objNum, IPdfObject* value) {
        auto indirect = std::make_unique<CPdfIndirect>(objNum, 0);
        indirect->SetDirect(value);
        m_objects[objNum] = std::move(indirect);
    }
    // A stream object with the dictionary `dict` ("<< ... >>") and `data`.
    void AddStream(int objNum, const std::string& dict, const std::string& data) {
        size_t consumed = 0;
        std::unique_ptr<CPdfDictionary> parsed(CPdfDictionary::ParseFromBuf(
            reinterpret_cast<const unsigned char*>(dict.data()), dict.size(), consumed));
        auto stream = std::make_unique<CPdfStream>();
        stream->GetDictionary().Swap(*parsed);
        stream->SetDataCopy(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        auto indirect = std::make_unique<CPdfIndirect>(objNum, 0);
        indirect->SetDirect(stream.release());
        m_objects[objNum] = std::move(indirect);
    }
    // The same with the data compressed and /Filter /FlateDecode added.
    void AddFlateStream(int objNum, const std::string& dictEntries, const std::string& data) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::string packed(size, '\0');
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&packed[0]), &size,
                            reinterpret_cast<const Bytef*>(data.data()),
                            static_cast<uLong>(data.size()), 9),
                  Z_OK);
        packed.resize(size);
        AddStream(objNum, "<< /Filter /FlateDecode " + dictEntries + " >>", packed);
    }

    IPdfObject* GetObject(int objNum, int genNum) override {
        ++m_lookups;
        auto found = m_objects.find(objNum);
        if (found == m_objects.end() || genNum != 0) {
            return nullptr;
        }
        CPdfIndirect& object = *found->second;
        if (object.GetDirect() == nullptr) {
            object.InternalParse();
        }
        return object.GetDirect();
    }

    CPdfDictionary& Dict(int objNum) {
        auto* dict = dynamic_cast<CPdfDictionary*>(GetObject(objNum, 0));
        EXPECT_NE(dict, nullptr) << "object " << objNum << " is no dictionary";
        return *dict;
    }
    CPdfStream* Stream(int objNum) { return dynamic_cast<CPdfStream*>(GetObject(objNum, 0)); }

    // The font of object `objNum`, built by the factory as resource "F1".
    std::unique_ptr<CPdfFont> MakeFont(int objNum) {
        return CPdfFont::Create(this, "F1", CPdfIndirectRef(objNum, 0), Dict(objNum));
    }

    int Lookups() const { return m_lookups; }

private:
    std::map<int, std::unique_ptr<CPdfIndirect>> m_objects;
    int m_lookups = 0;
};

// The message of the PdfExcpt `action` throws, with its location before " : "
// (empty when nothing is thrown).
template <class F> std::string ErrorOf(F action) {
    try {
        action();
    } catch (const PdfExcpt& e) {
        return e.GetLocation() + " : " + e.GetMessage();
    }
    return "";
}

// ---- Compact font programs (Adobe Technical Note #5176) --------------------

inline std::string Card16(uint32_t v) {
    return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// An INDEX with 4-byte offsets.
inline std::string CffIndex(const std::vector<std::string>& items) {
    if (items.empty()) {
        return Card16(0);
    }
    std::string out = Card16(static_cast<uint32_t>(items.size())) + "\x04";
    uint32_t offset = 1;
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    };
    put32(offset);
    for (const std::string& item : items) {
        offset += static_cast<uint32_t>(item.size());
        put32(offset);
    }
    for (const std::string& item : items) {
        out += item;
    }
    return out;
}

// A DICT integer in the 5-byte form (operator 29), so sizes are known ahead.
inline std::string DictInt(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return std::string{'\x1d', static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                       static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
}

struct CffLayout {
    std::string name = "TestFont";
    std::vector<std::string> strings;  // String INDEX: SIDs 391 on
    int glyphs = 4;
    int charset = 0;             // predefined 0-2 when charsetBytes is empty
    std::string charsetBytes;    // a custom charset
    int encoding = 0;            // predefined 0-1 when encodingBytes is empty
    std::string encodingBytes;   // a custom encoding
    bool cidKeyed = false;       // adds ROS
};

// Header, Name, Top DICT, String and Global Subr INDEXes, charset, encoding,
// CharStrings (one "endchar" per glyph).
inline std::string BuildCff(const CffLayout& layout) {
    const std::string header("\x01\x00\x04\x04", 4);
    const size_t dictSize = (layout.cidKeyed ? 3 * 5 + 2 : 0) + 3 * 6;
    const std::string names = CffIndex({layout.name});
    const std::string topIndexPlaceholder = CffIndex({std::string(dictSize, '\0')});
    const std::string strings = CffIndex(layout.strings);
    const std::string globalSubrs = Card16(0);
    const size_t charsetOffset =
        header.size() + names.size() + topIndexPlaceholder.size() + strings.size() + globalSubrs.size();
    const size_t encodingOffset = charsetOffset + layout.charsetBytes.size();
    const size_t charStringsOffset = encodingOffset + layout.encodingBytes.size();
    std::string dict;
    if (layout.cidKeyed) {
        dict += DictInt(391) + DictInt(392) + DictInt(0) + "\x0c\x1e";
    }
    dict += DictInt(layout.charsetBytes.empty() ? layout.charset : static_cast<int32_t>(charsetOffset)) + "\x0f";
    dict += DictInt(layout.encodingBytes.empty() ? layout.encoding : static_cast<int32_t>(encodingOffset)) + "\x10";
    dict += DictInt(static_cast<int32_t>(charStringsOffset)) + "\x11";
    std::vector<std::string> charStrings(static_cast<size_t>(layout.glyphs), std::string("\x0e"));
    return header + names + CffIndex({dict}) + strings + globalSubrs + layout.charsetBytes +
           layout.encodingBytes + CffIndex(charStrings);
}

}  // namespace font_test
