// kestrova list and kestrova rebrand: the load, search, filter and rebrand
// steps of the program, run on a PDF file or on a packaged program.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CarriedDocument.h"
#include "app/ElementModel.h"
#include "app/EmbeddedPackage.h"
#include "app/ErrorLog.h"
#include "app/UiStringTable.h"
#include "pdf/document/FileIo.h"
#include "pdf/document/PdfDocument.h"
#include "tools/kestrova/CliShared.h"
#include "tools/kestrova/ConsoleHost.h"
#include "tools/kestrova/Platform.h"

namespace kestrova_cli {

// Printed to the output stream by RunCommand when 'list' is given -h or --help, before any file or
// other argument is checked.
const char* const kListHelp =
    "Usage: kestrova list FILE [--password PW] [--all] [--json]\n"
    "\n"
    "Loads FILE (a PDF file or a packaged program) and lists the elements a\n"
    "rebrand can change, in element order, the way the program finds them:\n"
    "index, kind (link: a link annotation, url: a plain-text URL, text: marked\n"
    "page text), page, the value shown, its default, and whether it is marked.\n"
    "A PDF file is treated as a package that keeps no unmarked element.\n"
    "A packaged program is loaded as the program loads it (its passwords,\n"
    "selection flags and messages, a progress bar on a terminal, failures\n"
    "logged in FILE.log); --password and --all read its document directly\n"
    "instead.\n"
    "\n"
    "  --password PW  password for an encrypted file\n"
    "  --all          keep the unmarked elements too\n"
    "  --json         an array of objects (index, kind, page, value, default,\n"
    "                 text, marked, open, close, leader) instead of text\n";

// Printed instead of kListHelp when the command word is 'rebrand'. Help skips every
// required-argument check, so 'kestrova rebrand --help' needs neither FILE nor -o.
const char* const kRebrandHelp =
    "Usage: kestrova rebrand FILE -o OUT [--password PW] [--owner PW --user PW] [--all]\n"
    "                        [--set OLD=NEW]... [--index N=NEW]... [--values FILE.json]\n"
    "\n"
    "Lists the elements as 'kestrova list' does, gives them new values,\n"
    "replaces them in the document, compresses every stream and writes OUT.\n"
    "An element left unchanged gets its default.\n"
    "\n"
    "  -o, --output OUT    the file to write (only written when the rebrand succeeds)\n"
    "  --password PW       password that opens FILE\n"
    "  --owner PW          owner password of OUT, for an encrypted PDF file\n"
    "  --user PW           user password of OUT (may be empty: \"\")\n"
    "  --all               keep the unmarked elements too\n"
    "  --set OLD=NEW       every element whose value is OLD gets NEW\n"
    "  --index N=NEW       element N (its index in 'kestrova list') gets NEW\n"
    "  --values FILE.json  a JSON object of OLD to NEW, applied as --set\n"
    "\n"
    "A value that matches no element is a usage error. A packaged program is\n"
    "rebranded as the program rebrands it (its passwords, selection flags and\n"
    "messages, a progress bar on a terminal, failures logged in FILE.log) and\n"
    "written encrypted again with its own passwords; --password, --owner,\n"
    "--user and --all read and write its document directly instead. An\n"
    "encrypted PDF file needs --owner and --user.\n";

namespace {

// Location prefix for errors raised in this file; engine errors carry their own location instead.
constexpr const char* kProgram = "kestrova";
// Language id passed to LookupUiStringTable for every program message printed here.
constexpr uint16_t kEnglish = 1033;
// String table ids for ProgramMessage. The first is printed after an engine error while loading.
// The second is printed after one while replacing, compressing, encrypting or saving.
constexpr unsigned kLoadFailedText = 148;
constexpr unsigned kRebrandFailedText = 149;

// Thrown for any bad usage, including a bad --values file and an edit that matches nothing after
// loading. RunCommand catches it, prints the message and a --help hint, and returns kExitUsage.
struct CUsage {
    std::string message;
};

// byIndex chooses the target. When it is true, index is used; when false, every element whose
// value equals oldValue is changed. index is never negative, because ParseIndex accepts digits
// only.
struct CEdit {
    bool byIndex = false;
    int index = 0;
    std::string oldValue;
    std::string newValue;
};

// Filled by ParseListArguments for both commands, with rebrand taken from the command word. The
// passwords are optional so that an empty user password ("") stays distinct from no password at
// all.
struct CListOptions {
    bool rebrand = false;
    bool help = false;
    std::string file;
    std::string output;
    std::optional<std::string> password;
    std::optional<std::string> owner;
    std::optional<std::string> user;
    bool all = false;
    bool json = false;
    std::vector<CEdit> edits;
};

// Accepts two spellings. The first is the exact name with its value in the next argument, and i
// then steps past that value. The second is "name=value" in one argument, and only for names
// longer than two characters. So "--owner=abc" yields "abc", while "-o=x" and "--ownerX" do not
// match and fall through to later checks.
bool TakeOption(const std::vector<std::string>& args, size_t& i, const std::string& name,
                std::string* value) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            throw CUsage{"option '" + name + "' needs a value"};
        }
        *value = args[++i];
        return true;
    }
    if (name.size() > 2 && arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        *value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Splits at the first '=', so "a=b=c" gives left "a" and right "b=c". Either side may be empty.
void SplitPair(const std::string& option, const std::string& pair, std::string* left,
               std::string* right) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) {
        throw CUsage{"option '" + option + "' needs OLD=NEW, not '" + pair + "'"};
    }
    *left = pair.substr(0, eq);
    *right = pair.substr(eq + 1);
}

// A JSON string at `s[i]` (ISO/IEC 21778 escapes); `i` moves behind it.
std::string ReadJsonString(const std::string& s, size_t& i, const std::string& file) {
    // Every syntax error in the file is reported with the same message naming the file.
    auto fail = [&]() -> CUsage { return CUsage{file + ": not a JSON object of strings"}; };
    if (i >= s.size() || s[i] != '"') {
        throw fail();
    }
    std::wstring out;
    // Characters are gathered as wide characters and turned back into UTF-8 at the closing quote.
    // Reaching the end of the input without a closing quote leaves the loop and fails.
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return WideToUtf8(out, 0);
        }
        // JSON requires raw control characters below 0x20 to be escaped, so a literal newline
        // inside a string is rejected.
        if (static_cast<unsigned char>(c) < 0x20) {
            throw fail();
        }
        if (c != '\\') {
            // Copy a UTF-8 sequence whole.
            size_t end = i + 1;
            // Continuation bytes have the top bits 10, so this gathers a lead byte and its
            // followers for one conversion. i is then set to the last byte because the loop's ++i
            // moves past it.
            while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) {
                ++end;
            }
            out += Utf8ToWide(s.substr(i, end - i));
            i = end - 1;
            continue;
        }
        if (++i >= s.size()) {
            throw fail();
        }
        switch (s[i]) {
        case '"': out += L'"'; break;
        case '\\': out += L'\\'; break;
        case '/': out += L'/'; break;
        case 'b': out += L'\b'; break;
        case 'f': out += L'\f'; break;
        case 'n': out += L'\n'; break;
        case 'r': out += L'\r'; break;
        case 't': out += L'\t'; break;
        case 'u': {
            if (i + 4 >= s.size()) {
                throw fail();
            }
            unsigned value = 0;
            for (size_t k = 1; k <= 4; ++k) {
                const char h = s[i + k];
                const int digit = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (digit < 0) {
                    throw fail();
                }
                value = value * 16 + static_cast<unsigned>(digit);
            }
            // Surrogates pass through as code units; WideToUtf8 pairs them
            // with a 2-byte wchar_t and replaces lone ones.
            out += static_cast<wchar_t>(value);
            // i now rests on the last hex digit, and the loop's ++i moves past it.
            i += 4;
            break;
        }
        default:
            throw fail();
        }
    }
    throw fail();
}

// Skips only the four characters JSON counts as whitespace.
void SkipSpace(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) {
        ++i;
    }
}

// --values FILE.json: {"OLD": "NEW", ...}, in file order.
void ReadValuesFile(const std::string& file, std::vector<CEdit>& edits) {
    // A file that cannot be read is a usage error here, so it exits with 2, not 1.
    std::vector<unsigned char> bytes;
    std::string error;
    if (!ReadWholeFile(file, bytes, &error)) {
        throw CUsage{file + ": " + error};
    }
    const std::string s(bytes.begin(), bytes.end());
    size_t i = 0;
    SkipSpace(s, i);
    if (i >= s.size() || s[i] != '{') {
        throw CUsage{file + ": not a JSON object of strings"};
    }
    ++i;
    SkipSpace(s, i);
    // An empty object {} adds no edits. Otherwise each pair needs a string key, ':' and a string
    // value. A trailing comma before '}' fails because ReadJsonString then finds '}' instead of a
    // quote.
    if (i < s.size() && s[i] == '}') {
        ++i;
    } else {
        for (;;) {
            CEdit edit;
            SkipSpace(s, i);
            edit.oldValue = ReadJsonString(s, i, file);
            SkipSpace(s, i);
            if (i >= s.size() || s[i] != ':') {
                throw CUsage{file + ": not a JSON object of strings"};
            }
            ++i;
            SkipSpace(s, i);
            edit.newValue = ReadJsonString(s, i, file);
            // Duplicate keys are not merged. Each pair becomes its own edit, kept in file order at
            // the position of the --values option among the --set and --index edits.
            edits.push_back(edit);
            SkipSpace(s, i);
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            throw CUsage{file + ": not a JSON object of strings"};
        }
    }
    // Only whitespace may follow the closing brace.
    SkipSpace(s, i);
    if (i != s.size()) {
        throw CUsage{file + ": not a JSON object of strings"};
    }
}

int ParseIndex(const std::string& text) {
    // A limit of nine digits keeps the value below 1,000,000,000, well within int, so std::stoi
    // cannot overflow. A sign, a space or empty text is rejected. Example: "007" gives 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw CUsage{"invalid element index '" + text + "'"};
    }
    return std::stoi(text);
}

CListOptions ParseListArguments(const std::vector<std::string>& args) {
    CListOptions options;
    // args[0] must be the command word. It decides which options are accepted and is never taken
    // as the file.
    options.rebrand = args[0] == "rebrand";
    const std::string& command = args[0];
    bool endOfOptions = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // The input file is any argument after "--", an empty argument, one not starting with '-',
        // or a lone "-". A second such argument is an error.
        if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!options.file.empty()) {
                throw CUsage{"unexpected argument '" + arg + "'"};
            }
            options.file = arg;
        } else if (arg == "--") {
            endOfOptions = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (TakeOption(args, i, "--password", &value)) {
            options.password = value;
        } else if (arg == "--all") {
            options.all = true;
        } else if (!options.rebrand && arg == "--json") {
            options.json = true;
        } else if (options.rebrand &&
                   (TakeOption(args, i, "-o", &value) || TakeOption(args, i, "--output", &value))) {
            options.output = value;
        } else if (options.rebrand && TakeOption(args, i, "--owner", &value)) {
            options.owner = value;
        } else if (options.rebrand && TakeOption(args, i, "--user", &value)) {
            options.user = value;
        } else if (options.rebrand && TakeOption(args, i, "--set", &value)) {
            CEdit edit;
            SplitPair("--set", value, &edit.oldValue, &edit.newValue);
            options.edits.push_back(edit);
        } else if (options.rebrand && TakeOption(args, i, "--index", &value)) {
            CEdit edit;
            std::string index;
            SplitPair("--index", value, &index, &edit.newValue);
            edit.byIndex = true;
            edit.index = ParseIndex(index);
            options.edits.push_back(edit);
        } else if (options.rebrand && TakeOption(args, i, "--values", &value)) {
            // The values file is read during parsing, so a bad one is reported as usage before
            // FILE is opened.
            ReadValuesFile(value, options.edits);
        } else {
            throw CUsage{"unknown option '" + arg + "' for '" + command + "'"};
        }
    }
    // Help returns before the required-argument checks below.
    if (options.help) {
        return options;
    }
    if (options.file.empty()) {
        throw CUsage{"no input file given"};
    }
    if (options.rebrand) {
        if (options.output.empty()) {
            throw CUsage{"no output file given (-o OUT)"};
        }
        // --owner and --user must come together; either one alone is rejected.
        if (options.owner.has_value() != options.user.has_value()) {
            throw CUsage{"--owner and --user go together"};
        }
    }
    return options;
}

// Password answers only; progress just polls for Ctrl+C.
class CQuietCallback : public IPdfDocumentCallback {
public:
    // The stored password is the answer to every password request.
    explicit CQuietCallback(std::string password) : m_password(std::move(password)) {}
    // Returning false tells the engine to stop. The progress text and value are ignored, so only a
    // Ctrl+C seen by WasInterrupted ends the load or search.
    bool OnProgress(const char*, int) override { return !WasInterrupted(); }
    // The same password is offered on every request; after an interrupt the answer becomes a
    // refusal.
    bool OnPasswordRequest(CPdfDocument*, std::string& password) override {
        password = m_password;
        return !WasInterrupted();
    }

private:
    std::string m_password;
};

// A message of the program's, with its line ends as the console's.
std::string ProgramMessage(unsigned id) {
    // An id missing from the table prints as "message N", for example "message 148".
    std::wstring text;
    if (!LookupUiStringTable(kEnglish, id, &text)) {
        return "message " + std::to_string(id);
    }
    std::wstring plain;
    // Dropping every carriage return turns CRLF line ends into plain newlines for the console.
    for (const wchar_t c : text) {
        if (c != L'\r') {
            plain += c;
        }
    }
    return WideToUtf8(plain, 0xFFFD);
}

void PrintProgramMessage(const CCliStreams& streams, unsigned id) {
    // Always written to the error stream, followed by a newline.
    std::fprintf(streams.err, "%s\n", ProgramMessage(id).c_str());
}

// The loaded document with the program's element list.
struct CLoaded {
    // The bytes of FILE. For a plain PDF file, LoadElements moves them into the document.
    std::vector<unsigned char> image;
    EmbeddedPackage package;
    CarriedDocument carried;
    // callback is declared before document so that it is destroyed after it, because the document
    // is built with a raw pointer to the callback.
    std::unique_ptr<CQuietCallback> callback;
    std::unique_ptr<CPdfDocument> document;
    // Each element of model points at one of these results through its result field, so the
    // results must stay alive while the elements are read.
    CPdfSearchResults results;
    CElementModel model;
    // Set from the document's producer and passed to BuildRequest for every element.
    bool signedProducer = false;
};

#if defined(__SANITIZE_ADDRESS__)
// Both the GCC and the Clang way of detecting an AddressSanitizer build turn on the leak-checking
// branch below.
#define KESTROVA_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_CHECKS_LEAKS 1
#endif
#endif

// Leaves the loaded document to the end of the process when it is near
// (see CCliStreams). Builds that check for leaks free it as usual.
void LeaveToProcessEnd(CLoaded& loaded, const CCliStreams& streams) {
#ifdef KESTROVA_CHECKS_LEAKS
    (void)loaded;
    (void)streams;
#else
    // Releasing both owners means neither destructor runs, and the operating system reclaims the
    // memory at exit. The callback is released too, so the pointer the never-destroyed document
    // holds does not refer to freed memory.
    if (streams.processEndsAfter) {
        (void)loaded.document.release();
        (void)loaded.callback.release();
    }
#endif
}

// The load worker's steps: load, read the producer, search with the three
// fixed requests, filter by the selection flags, build the elements.
// Engine errors are thrown; false after a reason printed here.
bool ReadInput(const CListOptions& options, CLoaded& loaded, const CCliStreams& streams) {
    // Only reads FILE into loaded.image. A read failure is printed as "FILE: reason" and ends the
    // command with exit 1.
    std::string error;
    if (!ReadWholeFile(options.file, loaded.image, &error)) {
        PrintError(streams, kProgram, options.file + ": " + error);
        return false;
    }
    return true;
}

// A packaged program, without the options the program itself does not have,
// goes through the program's own workflow.
bool UsesProgramWorkflow(const CListOptions& options, const std::vector<unsigned char>& image) {
    // The two bytes 'M','Z' start an executable image. Any of --password, --all, --owner or --user
    // still sends such a file down the direct path.
    return image.size() >= 2 && image[0] == 'M' && image[1] == 'Z' && !options.password &&
           !options.all && !options.owner && !options.user;
}

bool LoadElements(const CListOptions& options, CLoaded& loaded, const CCliStreams& streams) {
    // Finds the document carried inside the file and fills package. For a file that is not
    // packaged, carried.packaged is false.
    loaded.carried = ResolveCarriedDocument(loaded.image.data(), loaded.image.size(),
                                            loaded.package);
    // The password is taken from --password first, then the package's own owner password, and is
    // empty otherwise.
    const std::string password =
        options.password ? *options.password
                         : (loaded.carried.packaged ? loaded.carried.ownerPassword : std::string());
    loaded.callback = std::make_unique<CQuietCallback>(password);
    loaded.document = std::make_unique<CPdfDocument>(loaded.callback.get());
    if (loaded.carried.packaged) {
        loaded.document->Load(loaded.carried.data, loaded.carried.length);
    } else {
        // The whole file is the document: handed over, it is not held
        // beside the loaded objects.
        loaded.carried.data = nullptr;
        loaded.carried.length = 0;
        loaded.document->Load(std::move(loaded.image));
    }
    // Load reports failure through IsLoaded. WasInterrupted alone tells a cancellation apart from
    // a failed load.
    if (!loaded.document->IsLoaded()) {
        PrintError(streams, kProgram,
                   WasInterrupted() ? "Operation cancelled" : "The document was not loaded");
        return false;
    }
    loaded.signedProducer = IsSignedProducer(loaded.document->GetProducer());
    if (!options.all) {
        // The limit is set before Search so that it can take effect. With --all, neither this
        // limit nor the filter below applies, so every unmarked element is kept.
        loaded.document->SetUnmarkedResultLimit(UnmarkedResultsKept(loaded.carried.keepFlags));
    }
    // A false return from Search is reported as a cancellation.
    if (!loaded.document->Search(loaded.results, WorkflowSearchRequests(), false)) {
        PrintError(streams, kProgram, "Operation cancelled");
        return false;
    }
    if (!options.all) {
        FilterResults(loaded.results, loaded.carried.keepFlags);
    }
    // Build reads the filtered results, so the elements refer to entries of loaded.results. The
    // package's sort order is applied after the elements exist.
    loaded.model.Build(loaded.results);
    loaded.model.SetSortOrder(loaded.carried.sortOrder);
    return true;
}

const char* KindName(int kind) {
    // Any kind other than link or url prints as "text".
    return kind == kElementLink ? "link" : kind == kElementUrl ? "url" : "text";
}

void PrintList(const CListOptions& options, const CElementModel& model, const CCliStreams& streams) {
    // The whole listing is built into one string and written with a single fputs.
    std::string text;
    for (int index = 0; index < model.GetCount(); ++index) {
        const ElementItem& item = model.GetElement(index);
        if (options.json) {
            // Every object after the first is preceded by ",\n ", which puts each object on its
            // own line: "[{...},\n {...}]\n".
            text += std::string(index == 0 ? "" : ",\n ") + "{\"index\": " + std::to_string(index) +
                    ", \"kind\": " + JsonString(KindName(item.kind)) +
                    ", \"page\": " + std::to_string(item.result->page) +
                    ", \"value\": " + JsonString(WideToUtf8(item.value, 0)) +
                    ", \"default\": " + JsonString(WideToUtf8(item.defaultValue, 0)) +
                    ", \"text\": " + JsonString(WideToUtf8(item.result->text, 0)) +
                    ", \"marked\": " + (item.marked ? "true" : "false") +
                    ", \"open\": " + JsonString(WideToUtf8(item.result->openBracket, 0)) +
                    ", \"close\": " + JsonString(WideToUtf8(item.result->closeBracket, 0)) +
                    ", \"leader\": " + std::to_string(item.groupLeader) + "}";
        } else {
            char head[64];
            // "marked  " is padded to the eight characters of "unmarked" so the values line up.
            // Example: index 3, a url on page 2, marked, gives "   3  url   page 2     marked
            // ". snprintf truncates rather than overrunning head.
            std::snprintf(head, sizeof head, "%4d  %-4s  page %-4d  %s  ", index,
                          KindName(item.kind), item.result->page,
                          item.marked ? "marked  " : "unmarked");
            text += head + WideToUtf8(item.value, 0xFFFD) + "  (default: " +
                    WideToUtf8(item.defaultValue, 0xFFFD) + ")\n";
        }
    }
    if (options.json) {
        text = "[" + text + "]\n";
    }
    std::fputs(text.c_str(), streams.out);
}

// The user's edits, in the order given. A value or index that matches no
// element is bad usage.
void ApplyEdits(const std::vector<CEdit>& edits, CElementModel& model) {
    // Edits apply one by one in option order. A usage error partway leaves the earlier edits in
    // the model, but the command then exits with 2 and writes nothing.
    for (const CEdit& edit : edits) {
        const std::wstring value = Utf8ToWide(edit.newValue);
        if (edit.byIndex) {
            // ParseIndex guarantees the index is not negative, so only the upper bound needs
            // checking.
            if (edit.index >= model.GetCount()) {
                throw CUsage{"no element " + std::to_string(edit.index) + " (the document has " +
                             std::to_string(model.GetCount()) + ")"};
            }
            model.EditValue(edit.index, value);
            continue;
        }
        const std::wstring old = Utf8ToWide(edit.oldValue);
        std::vector<int> matches;
        // Every element whose value is exactly OLD, decoded from UTF-8, is edited, not only the
        // first.
        for (int index = 0; index < model.GetCount(); ++index) {
            if (model.GetElement(index).value == old) {
                matches.push_back(index);
            }
        }
        if (matches.empty()) {
            throw CUsage{"no element has the value '" + edit.oldValue + "'"};
        }
        for (const int index : matches) {
            model.EditValue(index, value);
        }
    }
}

// The requests of the edited elements, in element order. The requests carry
// all the rest needs, so each result is freed as soon as its request is
// made and the elements go after the last one: a long document's results
// and requests are not all held at once, and neither the results nor the
// elements are held through the replacement.
CPdfReplacementRequests TakeRequests(CLoaded& loaded) {
    CPdfReplacementRequests requests;
    CPdfSearchResults& results = loaded.results;
    size_t next = 0;
    for (int index = 0; index < loaded.model.GetCount(); ++index) {
        // The request is built before the element's result is freed below. An element that yields
        // no request adds nothing.
        if (auto request = loaded.model.BuildRequest(index, loaded.signedProducer)) {
            requests.push_back(std::move(request));
        }
        // The elements are in results order.
        const CPdfSearchResult* shown = loaded.model.GetElement(index).result;
        // next only moves forward, so all elements together scan the results once. Example:
        // elements pointing at results 0, 2 and 5 free those three, and results 1, 3 and 4 go at
        // the swap below.
        while (next < results.size() && results[next].get() != shown) {
            ++next;
        }
        if (next < results.size()) {
            results[next++].reset();
        }
    }
    // The elements are cleared because they point at results that are now freed. Swapping with an
    // empty vector also releases the vector's storage, which clear() would keep.
    loaded.model.Clear();
    CPdfSearchResults().swap(results);
    return requests;
}

// The program's load worker under a console host. False after the
// program's message (or the cancellation) was printed.
bool LoadWithWorkflow(const CListOptions& options, const std::vector<unsigned char>& image,
                      CConsoleHost& host, const CCliStreams& streams) {
    // Failures are logged where the program logs them: beside itself.
    SetErrorLogModulePath(options.file);
    CRebrandWorkflow& workflow = host.Workflow();
    if (!workflow.StartWorkflowImage(image.data(), image.size())) {
        return false;  // its message is printed
    }
    // Runs the workflow until it stops. kUiReady afterwards means the elements are loaded into
    // workflow.GetModel().
    host.RunToCompletion();
    if (workflow.GetUiState() == kUiReady) {
        return true;
    }
    // The cancellation is printed only when the host showed no message of its own, so no failure
    // is reported twice.
    if (host.Interrupted() && !host.ShowedMessage()) {
        PrintError(streams, kProgram, "Operation cancelled");
    }
    return false;
}

int RunPackagedList(const CListOptions& options, const std::vector<unsigned char>& image,
                    const CCliStreams& streams) {
    // The host is given an empty output path because list writes no file.
    CConsoleHost host(streams, std::string());
    if (!LoadWithWorkflow(options, image, host, streams)) {
        return kExitDocumentError;
    }
    PrintList(options, host.Workflow().GetModel(), streams);
    return kExitOk;
}

int RunPackagedRebrand(const CListOptions& options, const std::vector<unsigned char>& image,
                       const CCliStreams& streams) {
    // The host is given OUT as the path it writes.
    CConsoleHost host(streams, options.output);
    if (!LoadWithWorkflow(options, image, host, streams)) {
        return kExitDocumentError;
    }
    CRebrandWorkflow& workflow = host.Workflow();
    // The edits go into the workflow's own model. A CUsage thrown here ends with exit 2 before any
    // rebrand starts.
    ApplyEdits(options.edits, workflow.GetModel());
    workflow.Rebrand();
    // Right after Rebrand the state must be kUiRebranding; any other state means the rebrand did
    // not start.
    if (workflow.GetUiState() != kUiRebranding) {
        PrintError(streams, kProgram, "The rebrand could not be started");
        return kExitDocumentError;
    }
    host.RunToCompletion();
    if (host.Interrupted() || !workflow.HasSucceeded()) {
        if (!host.ShowedMessage()) {
            PrintError(streams, kProgram, "Operation cancelled");
        }
        return kExitDocumentError;
    }
    return kExitOk;
}

// LoadElements with an engine error printed as the program reports a failed
// load (the error, then message 148).
bool LoadElementsReported(const CListOptions& options, CLoaded& loaded,
                          const CCliStreams& streams) {
    // Only engine errors (PdfExcpt) are caught here; a CUsage passes through to RunCommand.
    try {
        return LoadElements(options, loaded, streams);
    } catch (const PdfExcpt& error) {
        // The engine error prints as "location : message", followed by program message
        // kLoadFailedText.
        PrintError(streams, error.GetLocation(), error.GetMessage());
        PrintProgramMessage(streams, kLoadFailedText);
        return false;
    }
}

int RunList(const CListOptions& options, const CCliStreams& streams) {
    CLoaded loaded;
    if (!ReadInput(options, loaded, streams)) {
        return kExitDocumentError;
    }
    // Checked after reading, because the choice of path depends on the file's first two bytes.
    if (UsesProgramWorkflow(options, loaded.image)) {
        return RunPackagedList(options, loaded.image, streams);
    }
    if (!LoadElementsReported(options, loaded, streams)) {
        return kExitDocumentError;
    }
    PrintList(options, loaded.model, streams);
    // The document is left to the process end only on success. On the failure paths above, CLoaded
    // is destroyed as usual.
    LeaveToProcessEnd(loaded, streams);
    return kExitOk;
}

int RunRebrand(const CListOptions& options, const CCliStreams& streams) {
    CLoaded loaded;
    if (!ReadInput(options, loaded, streams)) {
        return kExitDocumentError;
    }
    if (UsesProgramWorkflow(options, loaded.image)) {
        return RunPackagedRebrand(options, loaded.image, streams);
    }
    if (!LoadElementsReported(options, loaded, streams)) {
        return kExitDocumentError;
    }
    ApplyEdits(options.edits, loaded.model);
    CPdfDocument& document = *loaded.document;
    CPdfPermissions permissions;
    // Fills permissions from the source. The same permissions and the source's key size are reused
    // if OUT is encrypted.
    const bool sourceEncrypted = document.GetEncryptionParameters(permissions);
    std::string owner = loaded.carried.ownerPassword;
    std::string user = loaded.carried.userPassword;
    // With a packaged, encrypted source and no --owner, OUT is encrypted with the package's
    // passwords. With --owner, the given passwords are used, and OUT is encrypted only if the
    // source or package was. An unencrypted plain PDF stays unencrypted, and an encrypted plain
    // PDF without --owner is a usage error.
    bool encrypt = loaded.carried.packaged && loaded.carried.encrypted;
    if (options.owner) {
        owner = *options.owner;
        user = options.user.value_or("");
        encrypt = sourceEncrypted || encrypt;
    } else if (sourceEncrypted && !loaded.carried.packaged) {
        // Never guess passwords for the rebranded copy.
        throw CUsage{"the source is encrypted: give --owner and --user (the user password may "
                     "be empty)"};
    }
    // The usage error above is thrown before this try, so it reaches RunCommand and exits with 2.
    // Failures from here on exit with 1.
    try {
        // After this call the model and results are empty; only the requests and the document
        // remain.
        CPdfReplacementRequests requests = TakeRequests(loaded);
        ReleaseFreeMemory();
        // A false result or an interrupt during replacement both count as cancelled, and OUT is
        // not written.
        if (!document.Replace(std::move(requests)) || WasInterrupted()) {
            PrintError(streams, kProgram, "Operation cancelled");
            return kExitDocumentError;
        }
        // Streams are compressed before encryption, so the encrypted output holds the compressed
        // streams.
        document.CompressAllStreams();
        if (encrypt) {
            document.Encrypt(owner, user, document.GetKeyBits(), permissions);
        }
        // This is the only write of OUT, reached only after the replacement succeeded.
        document.SaveUtf8(options.output);
        // The document must still report loaded after saving; otherwise the save is reported as
        // cancelled.
        if (!document.IsLoaded()) {
            PrintError(streams, kProgram, "Operation cancelled");
            return kExitDocumentError;
        }
    } catch (const PdfExcpt& error) {
        PrintError(streams, error.GetLocation(), error.GetMessage());
        PrintProgramMessage(streams, kRebrandFailedText);
        return kExitDocumentError;
    }
    LeaveToProcessEnd(loaded, streams);
    return kExitOk;
}

// Usage errors thrown anywhere below, while parsing, loading or applying edits, become exit 2.
// Document errors return 1 directly.
int RunCommand(const std::vector<std::string>& args, const CCliStreams& streams) {
    try {
        const CListOptions options = ParseListArguments(args);
        if (options.help) {
            std::fputs(options.rebrand ? kRebrandHelp : kListHelp, streams.out);
            return kExitOk;
        }
        return options.rebrand ? RunRebrand(options, streams) : RunList(options, streams);
    } catch (const CUsage& error) {
        PrintError(streams, kProgram, error.message);
        // Prints a hint with the command word, for example "Try 'kestrova rebrand --help' for more
        // information."
        std::fprintf(streams.err, "Try '%s %s --help' for more information.\n", kProgram,
                     args[0].c_str());
        return kExitUsage;
    }
}

}  // namespace

// Both entry points share RunCommand, and args[0], not the entry point, decides which command
// runs.
int RunListCommand(const std::vector<std::string>& args, const CCliStreams& streams) {
    return RunCommand(args, streams);
}

int RunRebrandCommand(const std::vector<std::string>& args, const CCliStreams& streams) {
    return RunCommand(args, streams);
}

}  // namespace kestrova_cli
