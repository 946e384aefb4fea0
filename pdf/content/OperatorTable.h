// The operator table: every content-stream operator of ISO 32000-1 Table A.1
// (73 keywords, in unsigned byte order), each with the handler that applies
// its effect on the tracked state, or none when it has no effect here.
#pragma once

#include <string>

class CPdfContentStream;
class CPdfOperator;

using PdfOperatorHandler = void (*)(CPdfContentStream& stream, CPdfOperator& op);

struct COperatorEntry {
    const char* keyword;
    PdfOperatorHandler handler;  // null: accepted without effect
};

// Binary search by keyword (bytes compared as unsigned characters); null for
// a keyword that is not in the table.
const COperatorEntry* FindOperatorEntry(const std::string& keyword);

// The table itself, for inspection.
int GetOperatorTableSize();
const COperatorEntry& GetOperatorEntry(int index);
