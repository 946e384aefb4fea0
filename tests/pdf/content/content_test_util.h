// Helpers of the content-stream tests: parsing and rendering as strings, a
// page source of objects written as PDF text, and a text sink that records
// what it is shown. Free of GoogleTest, so that the fuzz harness can use it.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/content/Font.h"
#include "pdf/objects/PdfObjects.h"

namespace content_test {

inline const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Parses from a heap block of exactly the content's size, so that ASan
// reports any read past its end.
inline std::unique_ptr<CPdfContentStream> Parse(const std::string& content, int pageNumber = 1) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[content.size()]);
    if (!content.empty()) {
        std::memcpy(exact.get(), content.data(), content.size());
    }
    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> stream(
        CPdfContentStream::ParseFromBuf(exact.get(), content.size(), consumed, pageNumber));
    stream->SetPageNumber(pageNumber);
    return stream;
}

inline std::string RenderUnchanged(const CPdfContentStream& stream) {
    unsigned char* buffer = nullptr;
    int length = 0;
    stream.RenderUnchanged(buffer, length);
    CHeapBytes owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

inline std::string Render(const CPdfContentStream& stream) {
    unsigned char* buffer = nullptr;
    int length = 0;
    stream.Render(buffer, length);
    CHeapBytes owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

// "location : message" of the PdfExcpt `action` throws; empty when none.
template <class F> std::string ErrorOf(F action) {
    try {
        action();
    } catch (const PdfExcpt& e) {
        return e.GetLocation() + " : " + e.GetMessage();
    }
    return "";
}

// Pages and stored objects (generation 0) written as PDF text.
class CFakeSource : public IPdfContentSource {
public:
    // `body` is what stands between "obj" and "endobj".
    void Add(int objNum, const std::string& body) {
        const std::string text = std::to_string(objNum) + " 0 obj " + body + " endobj";
        size_t consumed = 0;
        m_objects[objNum].reset(
            CPdfIndirect::ParseFromBuf(objNum, 0, Bytes(text), text.size(), consumed));
    }
    // Page `pageNumber` is stored object `objNum`.
    void AddPage(int pageNumber, int objNum, const std::string& body, int rotate = 0) {
        Add(objNum, body);
        m_pages[pageNumber] = {objNum, rotate};
    }

    IPdfObject* GetObject(int objNum, int genNum) override {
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
    CPdfDictionary* FindPage(int pageNumber, int* rotate) override {
        auto found = m_pages.find(pageNumber);
        if (found == m_pages.end()) {
            return nullptr;
        }
        if (rotate != nullptr) {
            *rotate = found->second.rotate;
        }
        return dynamic_cast<CPdfDictionary*>(GetObject(found->second.objNum, 0));
    }

private:
    struct CPage {
        int objNum;
        int rotate;
    };
    std::map<int, std::unique_ptr<CPdfIndirect>> m_objects;
    std::map<int, CPage> m_pages;
};

// Page 1 (object 1) with fonts F1 (Helvetica, object 5) and F2 (Courier,
// object 6) of the standard 14, at rotation `rotate`.
inline void AddStandardPage(CFakeSource& source, int rotate = 0) {
    source.AddPage(1, 1, "<< /Type /Page /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
                   rotate);
    source.Add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    source.Add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
}

// What a sink saw of one shown string.
struct CShown {
    std::string bytes;
    int stringIndex;
    int arrayElement;
    std::string keyword;
    int operatorSerial;
    bool insideArray;
    CPdfGraphicsState state;
    std::string fontResource;  // empty: no font
    int savedStates;
    int64_t uncountedPushes;
};

struct CSinkLog {
    int begins = 0;
    int writeBacks = 0;
    int creates = 0;
    std::vector<CShown> shown;
};

// Records every call in a log that outlives the sink. WriteBackStrings
// replaces the bytes of the strings listed in `rewrite` (by string index).
class CRecordingSink : public IPdfTextSink {
public:
    explicit CRecordingSink(CSinkLog* log) : m_log(log) {}

    void BeginContent(const CPdfContentStream&) override {
        ++m_log->begins;
        m_log->shown.clear();
    }
    void ShowString(const CPdfContentStream& stream, const CPdfGraphicsState& state,
                    const CPdfShownString& shown) override {
        CShown entry{shown.text->GetBytes(),
                     shown.stringIndex,
                     shown.arrayElement,
                     shown.op != nullptr ? shown.op->GetKeyword() : std::string("?"),
                     shown.operatorSerial,
                     stream.IsInsideArray(),
                     state,
                     state.font != nullptr ? state.font->GetResourceName() : std::string(),
                     stream.GetSavedStateCount(),
                     stream.GetUncountedPushes()};
        m_log->shown.push_back(entry);
    }
    void WriteBackStrings(const CPdfContentStream& stream) override {
        ++m_log->writeBacks;
        for (const auto& change : rewrite) {
            if (const CPdfShownString* shown = stream.GetShownString(change.first)) {
                shown->text->SetBytes(change.second);
            }
        }
    }
    std::unique_ptr<IPdfTextSink> CreateEmpty() const override {
        ++m_log->creates;
        return std::make_unique<CRecordingSink>(m_log);
    }

    std::map<int, std::string> rewrite;

private:
    CSinkLog* m_log;
};

}  // namespace content_test
