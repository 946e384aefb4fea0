// Small documents with page text and link annotations for the search and
// replacement tests, and helpers to read them back.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/content/ContentStream.h"
#include "pdf/document/PdfDocument.h"
#include "pdf/document/Search.h"
#include "tests/pdf/document/document_test_util.h"

namespace linktest {

// A link annotation: its URI as written in the file ("(...)" or "<...>"),
// its rectangle and subtype (each left out when empty).
struct Link {
    explicit Link(std::string u, std::string r = "[72 690 200 712]", std::string s = "/Link")
        : uri(std::move(u)), rect(std::move(r)), subtype(std::move(s)) {}
    std::string uri;
    std::string rect;
    std::string subtype;
};

struct Page {
    explicit Page(std::string c, std::vector<Link> l = {}, int r = 0, std::string e = "")
        : content(std::move(c)), links(std::move(l)), rotate(r), extra(std::move(e)) {}
    // Verbatim values of /Annots and /Contents instead of the generated ones
    // (the links and the content are still written as objects).
    Page& Annots(std::string value) {
        annots = std::move(value);
        return *this;
    }
    Page& Contents(std::string value) {
        contents = std::move(value);
        return *this;
    }

    std::string content;
    std::vector<Link> links;
    int rotate;
    // Extra entries of the page dictionary.
    std::string extra;
    std::string annots;
    std::string contents;
};

// Object numbers: 1 catalog, 2 pages, 3 the font /F1 (Helvetica with
// WinAnsiEncoding), then per page: page, content, one per link.
struct Built {
    std::string file;
    // Per page: its object number, its content's, its links'.
    std::vector<int> pageObjects;
    std::vector<int> contentObjects;
    std::vector<std::vector<int>> linkObjects;
};

inline std::string StreamBody(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

constexpr const char* kHelvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// `font` is the body of object 3; `extra` more objects (numbered from 100).
inline Built BuildDocument(const std::vector<Page>& pages, const std::string& font = kHelvetica,
                           const std::vector<std::pair<int, std::string>>& extra = {}) {
    Built built;
    doctest::CFixture f;
    int next = 4;
    std::string kids;
    std::vector<std::string> bodies;
    for (const Page& page : pages) {
        const int pageObj = next++;
        const int contentObj = next++;
        built.pageObjects.push_back(pageObj);
        built.contentObjects.push_back(contentObj);
        built.linkObjects.emplace_back();
        std::string annots;
        for (size_t i = 0; i < page.links.size(); ++i) {
            const int linkObj = next++;
            built.linkObjects.back().push_back(linkObj);
            annots += std::to_string(linkObj) + " 0 R ";
        }
        kids += std::to_string(pageObj) + " 0 R ";
        std::string dict =
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
            "<< /Font << /F1 3 0 R >> >> /Contents " +
            (page.contents.empty() ? std::to_string(contentObj) + " 0 R" : page.contents);
        if (!page.annots.empty()) {
            dict += " /Annots " + page.annots;
        } else if (!annots.empty()) {
            dict += " /Annots [" + annots + "]";
        }
        if (page.rotate != 0) {
            dict += " /Rotate " + std::to_string(page.rotate);
        }
        dict += " " + page.extra + " >>";
        f.Object(pageObj, dict);
        f.Object(contentObj, StreamBody(page.content));
        for (size_t i = 0; i < page.links.size(); ++i) {
            const Link& link = page.links[i];
            f.Object(built.linkObjects.back()[i],
                     "<< /Type /Annot" + (link.subtype.empty() ? "" : " /Subtype " + link.subtype) +
                         (link.rect.empty() ? "" : " /Rect " + link.rect) + " /A << /S /URI /URI " +
                         link.uri + " >> >>");
        }
    }
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                       " >>")
        .Object(3, font)
        .Trailer("/Root 1 0 R");
    for (const auto& object : extra) {
        f.Object(object.first, object.second);
    }
    built.file = f.Build();
    return built;
}

// The page's content as the document now holds it, decoded.
inline std::string PageContent(CPdfDocument& doc, int page) {
    CPdfDictionary* dict = doc.FindPage(page);
    if (dict == nullptr) {
        return "";
    }
    int size = 0;
    doc.GetPageData(*dict, nullptr, size);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0) {
        doc.GetPageData(*dict, reinterpret_cast<unsigned char*>(&out[0]), size);
    }
    return out;
}

// The text a page shows: the bytes of every string operand of its content
// (strings inside arrays too), joined.
inline std::string ShownText(CPdfDocument& doc, int page = 1) {
    const std::string content = PageContent(doc, page);
    size_t consumed = 0;
    std::unique_ptr<CPdfContentStream> stream(CPdfContentStream::ParseFromBuf(
        reinterpret_cast<const unsigned char*>(content.data()), content.size(), consumed, page));
    std::string out;
    for (int i = 0; i < stream->GetOperatorCount(); ++i) {
        const CPdfOperator* op = stream->GetOperator(i);
        for (int j = 0; j < op->GetOperandCount(); ++j) {
            if (const auto* s = dynamic_cast<const CPdfString*>(op->GetOperand(j))) {
                out += s->GetBytes();
            } else if (const auto* a = dynamic_cast<const CPdfArray*>(op->GetOperand(j))) {
                for (int k = 0; k < a->GetCount(); ++k) {
                    if (const auto* e = dynamic_cast<const CPdfString*>(a->GetAt(k))) {
                        out += e->GetBytes();
                    }
                }
            }
        }
    }
    return out;
}

// The URI bytes of link annotation `objNum`.
inline std::string UriOf(CPdfDocument& doc, int objNum) {
    auto* annot = dynamic_cast<CPdfDictionary*>(doc.GetObject(objNum, 0));
    if (annot == nullptr) {
        return "<no annotation>";
    }
    CPdfDictionary* action = doc.LookupDictionary(*annot, "A");
    CPdfString* uri = action != nullptr ? doc.LookupString(*action, "URI") : nullptr;
    return uri != nullptr ? uri->GetBytes() : "<no URI>";
}

// The results of the program's three searches.
inline CPdfSearchResults SearchAll(CPdfDocument& doc,
                                   const std::vector<CPdfSearchRequest>& requests) {
    CPdfSearchResults results;
    doc.Search(results, requests, false);
    return results;
}

inline CPdfSearchRequest Request(const std::string& open, const std::string& close, int scope,
                                 int page = 0) {
    CPdfSearchRequest request;
    request.openBracket = open;
    request.closeBracket = close;
    request.scope = scope;
    request.page = page;
    return request;
}

}  // namespace linktest
