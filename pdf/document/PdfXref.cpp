#include "pdf/document/PdfXref.h"

#include <stdexcept>
#include <string>

namespace {

// One 20-byte entry line: "%010d %05d %c\r\n" (ISO 32000-1 7.5.4: the line end
// is two bytes so that every entry has the same length).
void AppendEntry(std::string& out, int offset, int generation, char kind) {
    char line[20];
    unsigned value = static_cast<unsigned>(offset);
    for (int i = 9; i >= 0; --i) {
        line[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line[10] = ' ';
    value = static_cast<unsigned>(generation);
    for (int i = 15; i >= 11; --i) {
        line[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line[16] = ' ';
    line[17] = kind;
    line[18] = '\r';
    line[19] = '\n';
    out.append(line, sizeof line);
}

void AppendHeader(std::string& out, int first, size_t count) {
    out += std::to_string(first);
    out += ' ';
    out += std::to_string(count);
    out += "\r\n";
}

}  // namespace

IPdfObject* CPdfXref::Clone() const {
    auto* copy = new CPdfXref();
    copy->m_subsections = m_subsections;
    return copy;
}

int64_t CPdfXref::GetMaxRenderingLen() const {
    // "xref", the head of the free list and, per subsection, a header of two
    // numbers of at most 11 characters each.
    int64_t length = 6 + 16 + 20;
    for (const Subsection& s : m_subsections) {
        length = SatAdd(length, 24);
        length = SatAdd(length, SatMul(20, static_cast<int64_t>(s.entries.size())));
    }
    return length;
}

void CPdfXref::AppendRendering(std::string& out) const {
    out += "xref\r\n";
    if (m_subsections.size() == 1 && m_subsections[0].first == 1) {
        AppendHeader(out, 0, m_subsections[0].entries.size() + 1);
        out += "0000000000 65535 f\r\n";
    } else {
        out += "0 1\r\n0000000000 65535 f\r\n";
    }
    const bool joined = m_subsections.size() == 1 && m_subsections[0].first == 1;
    for (const Subsection& s : m_subsections) {
        if (!joined) {
            AppendHeader(out, s.first, s.entries.size());
        }
        for (const Entry& e : s.entries) {
            AppendEntry(out, e.offset, e.generation, e.kind);
        }
    }
}

void CPdfXref::AddSubsection(int first) {
    if (first < 0) {
        throw std::invalid_argument("CPdfXref::AddSubsection: negative object number");
    }
    m_subsections.push_back(Subsection{first, {}});
}

void CPdfXref::AddEntry(int offset, int generation, char kind) {
    if (offset < 0 || generation < 0 || generation > 65535 || (kind != 'n' && kind != 'f')) {
        throw std::invalid_argument("CPdfXref::AddEntry: value does not fit an entry line");
    }
    if (m_subsections.empty()) {
        AddSubsection(1);
    }
    m_subsections.back().entries.push_back(Entry{offset, generation, kind});
}

void CPdfXref::Reserve(size_t entries) {
    if (m_subsections.empty()) {
        AddSubsection(1);
    }
    m_subsections.back().entries.reserve(entries);
}
