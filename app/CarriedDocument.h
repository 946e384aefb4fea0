// The document a command works on: a PDF file as it is, or the document that
// a packaged program carries, together with that package's passwords and
// settings, so that the command-line program treats a packaged program
// exactly as the program itself treats its own payload.
//
// Borrows the bytes: `data` points into the image given to
// ResolveCarriedDocument, which must outlive its use.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class EmbeddedPackage;

struct CarriedDocument {
    bool packaged = false;  // false: the file itself is the document
    const unsigned char* data = nullptr;
    size_t length = 0;
    // Only for a packaged program:
    std::wstring fileName;
    bool encrypted = false;
    std::string ownerPassword;
    std::string userPassword;
    std::vector<bool> keepFlags;  // which unmarked results the list keeps
    int sortOrder = 0;
};

// A file that begins with "MZ" is taken as a packaged program: it must pass
// the package checks, carry exactly one record and a valid settings block, or
// PdfExcpt is thrown (where the program shows its "Error loading embedded PDF
// document" message). Anything else is returned as the document itself.
// `package` receives the parsed package (it refers to `image`).
CarriedDocument ResolveCarriedDocument(const unsigned char* image, size_t size,
                                       EmbeddedPackage& package);
