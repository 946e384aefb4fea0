#include "pdf/objects/PdfObjects.h"

namespace {
// One counter per thread, shared by every parser that builds nested values
// (buffer parser, lexer values, content operands), so that a parser calling
// another cannot reset the depth.
thread_local int t_nestingDepth = 0;
}  // namespace

CNestingGuard::CNestingGuard(const char* location) {
    if (t_nestingDepth >= kMaxNesting) {
        throw PdfExcpt(location, "Objects nested too deeply");
    }
    ++t_nestingDepth;
}

CNestingGuard::~CNestingGuard() { --t_nestingDepth; }
