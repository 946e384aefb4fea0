#include "tools/kestrova/cmd_package.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "app/EmbeddedPackage.h"
#include "app/Packager.h"
#include "pdf/document/FileIo.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

const char kPackUsage[] =
    "usage: kestrova pack --exe PROGRAM.exe --pdf DOC.pdf -o OUT.exe [--name FILENAME]\n"
    "                     [--owner PW] [--user PW] [--affiliate ID] [--keep N,N,...]\n"
    "                     [--sort 0-5]\n"
    "  Appends DOC.pdf to the stripped 32-bit program PROGRAM.exe as its carried document.\n"
    "  --name       file name shown for the document (default: DOC.pdf's own name)\n"
    "  --owner, --user  passwords that open and re-encrypt an encrypted document\n"
    "  --affiliate  decimal affiliate identifier for the \"find out more\" link\n"
    "  --keep       0-based indices of the unmarked results the list keeps (default: none)\n"
    "  --sort       initial sort order of the list, 0-5 (default 0: page, ascending)\n";

const char kUnpackUsage[] =
    "usage: kestrova unpack PROGRAM.exe -o DOC.pdf\n"
    "  Writes the document carried by PROGRAM.exe to DOC.pdf, byte for byte.\n";

int UsageError(const char* command, const std::string& message, const char* usage) {
    std::fprintf(stderr, "kestrova %s : %s\n%s", command, message.c_str(), usage);
    return kExitUsage;
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// Runs `work`, turning the errors it may raise into messages and exit codes.
template <typename Work> int RunReporting(const char* command, Work work) {
    try {
        work();
        return kExitOk;
    } catch (const PdfExcpt& e) {
        std::fprintf(stderr, "%s\n", e.Describe().c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrova %s : Out of memory\n", command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrova %s : %s\n", command, e.what());
    }
    return kExitRefused;
}

}  // namespace

int RunPackCommand(int argc, char** argv) {
    const char* command = "pack";
    PackOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (IsHelp(argv[i])) {
            std::fputs(kPackUsage, stdout);
            return kExitOk;
        }
        const bool known = arg == "--exe" || arg == "--pdf" || arg == "-o" || arg == "--name" ||
                           arg == "--owner" || arg == "--user" || arg == "--affiliate" ||
                           arg == "--keep" || arg == "--sort";
        if (!known) {
            return UsageError(command, "unknown argument " + arg, kPackUsage);
        }
        if (i + 1 >= argc) {
            return UsageError(command, arg + " needs a value", kPackUsage);
        }
        const std::string value = argv[++i];
        if (arg == "--exe") {
            options.programPath = value;
        } else if (arg == "--pdf") {
            options.documentPath = value;
        } else if (arg == "-o") {
            options.outputPath = value;
        } else if (arg == "--name") {
            if (value.empty()) {
                return UsageError(command, "--name needs a file name", kPackUsage);
            }
            options.fileName = Utf8ToWide(value);
        } else if (arg == "--owner") {
            options.ownerPassword = value;
        } else if (arg == "--user") {
            options.userPassword = value;
        } else if (arg == "--affiliate") {
            if (value.find_first_not_of("0123456789") != std::string::npos) {
                return UsageError(command, "--affiliate takes decimal digits", kPackUsage);
            }
            options.affiliateId = value;
        } else if (arg == "--keep") {
            if (!ParseKeepList(value, &options.keep)) {
                return UsageError(command, "--keep takes indices 0-999999 separated by commas",
                                  kPackUsage);
            }
        } else {  // --sort
            if (value.size() != 1 || value[0] < '0' || value[0] > '0' + kMaxSortOrder) {
                return UsageError(command, "--sort takes a number from 0 to 5", kPackUsage);
            }
            options.sortOrder = static_cast<unsigned char>(value[0] - '0');
        }
    }
    if (options.programPath.empty() || options.documentPath.empty() || options.outputPath.empty()) {
        return UsageError(command, "--exe, --pdf and -o are required", kPackUsage);
    }
    return RunReporting(command, [&] { PackDocument(options, GetDefaultFileSystem()); });
}

int RunUnpackCommand(int argc, char** argv) {
    const char* command = "unpack";
    std::string program;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (IsHelp(argv[i])) {
            std::fputs(kUnpackUsage, stdout);
            return kExitOk;
        }
        if (arg == "-o") {
            if (i + 1 >= argc) {
                return UsageError(command, "-o needs a value", kUnpackUsage);
            }
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError(command, "unknown argument " + arg, kUnpackUsage);
        } else if (program.empty()) {
            program = arg;
        } else {
            return UsageError(command, "more than one program given", kUnpackUsage);
        }
    }
    if (program.empty() || output.empty()) {
        return UsageError(command, "PROGRAM.exe and -o are required", kUnpackUsage);
    }
    return RunReporting(command, [&] { UnpackDocument(program, output, GetDefaultFileSystem()); });
}
