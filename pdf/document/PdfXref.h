// The writer's classic cross-reference table (ISO 32000-1 7.5.4).
//
// A list of subsections, each with its first object number and its entries
// (offset, generation, kind 'n' in use or 'f' free). Rendering writes the
// keyword "xref", the subsection headers and one 20-byte line per entry; the
// head of the free list, object 0, is always written first. Offsets and
// generations must fit the fixed-width fields (10 and 5 digits): Add throws
// std::invalid_argument otherwise, since the writer never produces such values.
#pragma once

#include <vector>

#include "pdf/objects/PdfObject.h"

class CPdfXref : public IPdfObject, public IPdfRenderable {
public:
    struct Entry {
        int offset;
        int generation;
        char kind;
    };
    struct Subsection {
        int first;
        std::vector<Entry> entries;
    };

    EPdfObjectType GetType() const override { return kPdfTypeXref; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;

    // Starts a new subsection whose first entry has object number `first`.
    void AddSubsection(int first);
    // Appends an entry to the last subsection (starting one at 1 if none).
    void AddEntry(int offset, int generation, char kind);
    void Reserve(size_t entries);

    const std::vector<Subsection>& GetSubsections() const { return m_subsections; }

private:
    std::vector<Subsection> m_subsections;
};
