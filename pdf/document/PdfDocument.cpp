// CPdfDocument: load, page tree and lookups. The writer is in
// PdfDocument_write.cpp.
#include "pdf/document/PdfDocument.h"
#include "pdf/document/PageContentCache.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <unordered_set>

#include "pdf/content/ContentStream.h"
#include "pdf/file/SecurityHandler.h"
#include "pdf/file/XRef.h"
#include "pdf/objects/PdfLookup.h"

namespace {

constexpr const char* kLoadLocation = "CPdfDocument::Load()";
constexpr const char* kPageTreeLocation = "Page tree processing";
constexpr const char* kPageSearchLocation = "Page search";
constexpr const char* kPageCountLocation = "CPdfDocument::GetPageCount()";
constexpr const char* kDecodeUrlsLocation = "CPdfDocument::DecodeUrlTargets()";
constexpr const char* kIntegrityLocation = "CPdfDocument::IntegrityCheck()";

constexpr const char* kExpandingPhase = "Expanding object streams";
constexpr const char* kPageTreePhase = "Building page tree";

bool ContainsBytes(const unsigned char* data, size_t length, const char* needle) {
    const size_t n = std::strlen(needle);
    if (data == nullptr || length < n) {
        return false;
    }
    const unsigned char* end = data + length - n + 1;
    for (const unsigned char* p = data; p < end;) {
        p = static_cast<const unsigned char*>(
            std::memchr(p, needle[0], static_cast<size_t>(end - p)));
        if (p == nullptr) {
            return false;
        }
        if (std::memcmp(p, needle, n) == 0) {
            return true;
        }
        ++p;
    }
    return false;
}

bool IsNamed(const CPdfDictionary& dict, const char* key, const char* name) {
    const auto* value = LookupDirect<CPdfName>(dict, key);
    return value != nullptr && value->GetBytes() == name;
}

// The value of a numeric as a C int: integers as they are, reals truncated
// toward zero and clamped (non-finite values never reach an int).
int NumericToInt(const CPdfNumeric& numeric) {
    if (numeric.IsInteger()) {
        return numeric.GetInt();
    }
    const double value = numeric.GetReal();
    if (!std::isfinite(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool IsObjStmWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

// Whether reading a link annotation (its /Subtype, /Rect, /A and /URI)
// follows no reference out of its own body.
bool ReadsOnlyItsBody(const CPdfDictionary& annot) {
    const auto isRef = [](const IPdfObject* value) {
        return value != nullptr && value->GetType() == kPdfTypeIndirectRef;
    };
    if (isRef(annot.Get("Rect")) || isRef(annot.Get("A"))) {
        return false;
    }
    const auto* action = LookupDirect<CPdfDictionary>(annot, "A");
    return action == nullptr || !isRef(action->Get("URI"));
}

// Parses an unparsed body; a body the buffer parser rejects stays as it is
// (the writer then copies it byte for byte).
bool TryParse(CPdfIndirect& object) {
    if (object.GetDirect() != nullptr) {
        return true;
    }
    try {
        object.InternalParse();
        return true;
    } catch (const PdfExcpt&) {
        return false;
    }
}

// Whether an unparsed stream body can be an object stream or a
// cross-reference stream: its /Type then spells "ObjStm" or "XRef", or hides
// them behind a # escape in the dictionary (before the "stream" keyword).
// Other streams are left unparsed: the writer copies them as they are.
bool MayBeLayoutStream(const CPdfIndirect& object) {
    const unsigned char* body = object.GetBody();
    const size_t length = object.GetBodyLength();
    if (ContainsBytes(body, length, "ObjStm") || ContainsBytes(body, length, "XRef")) {
        return true;
    }
    size_t dictEnd = 0;
    while (dictEnd + 6 <= length && std::memcmp(body + dictEnd, "stream", 6) != 0) {
        ++dictEnd;
    }
    return std::memchr(body, '#', dictEnd) != nullptr;
}

int HexDigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string UrlDecode(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '+') {
            out += ' ';
            continue;
        }
        if (c == '%' && i + 2 < bytes.size()) {
            const int high = HexDigitValue(static_cast<unsigned char>(bytes[i + 1]));
            const int low = HexDigitValue(static_cast<unsigned char>(bytes[i + 2]));
            const int value = high * 16 + low;
            // "%00" would put a NUL into the target; anything that is not an
            // escape stays as written.
            if (high >= 0 && low >= 0 && value != 0) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

CPdfDocument::CPdfDocument(IPdfDocumentCallback* callback) : m_callback(callback) {}

CPdfDocument::~CPdfDocument() { Reset(); }

void CPdfDocument::Reset() {
    ClearPageContentCache();
    m_earlyDeflate.reset();
    m_trailers.clear();
    m_objects.clear();
    m_ownerAccess = false;
    m_pageTree.reset();
    m_fileSize = 0;
    m_version.clear();
    m_encrypted = false;
    m_id.RemoveAll();
    m_encryptRef.Set(0, 0);
    m_rootRef.Set(0, 0);
    m_infoRef.Set(0, 0);
    m_keyBits = 0;
    m_loaded = false;
    m_reader = nullptr;
    m_file.Close();
    m_sourceAlgorithm = kCryptRC4;
    m_indexByNumber.clear();
    m_otherGenerations.clear();
    m_indexValid = true;
    m_maxObjectNumber = 0;
    m_linkFacts.clear();
    m_pageLeaves.clear();
    m_pagesBeforeBadNode = SIZE_MAX;
    m_pageFlags.clear();
    m_pageBytes.clear();
    m_notedPages.clear();
}

void CPdfDocument::IntegrityCheck() const {
    if (!m_loaded) {
        throw PdfExcpt(kIntegrityLocation,
                       "Document was not properly loaded. There was an error while loading or "
                       "load operation was canceled.");
    }
}

bool CPdfDocument::Progress(const char* phase, int percent) {
    return m_callback == nullptr || m_callback->OnProgress(phase, percent);
}

// --- Load -------------------------------------------------------------------

void CPdfDocument::Load(const unsigned char* data, size_t count) {
    Reset();
    if (count > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt(kLoadLocation, "Out of memory");
    }
    // The file layer keeps its own copy of the bytes; the caller's stay valid
    // for the whole call, so the password loop reopens from them and the
    // document holds no third copy.
    if (!OpenWithPassword(data, count)) {
        return;
    }
    LoadProper();
}

void CPdfDocument::Load(std::vector<unsigned char>&& bytes) {
    Reset();
    std::vector<unsigned char> owned(std::move(bytes));
    if (owned.size() > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt(kLoadLocation, "Out of memory");
    }
    if (!OpenWithPassword(owned.data(), owned.size())) {
        return;
    }
    std::vector<unsigned char>().swap(owned);
    LoadProper();
}

// The password loop. The owner's callback may answer with the same stored
// password every time, so a password already tried (or a fourth request) ends
// the loop with an error instead of opening the file again without end.
// False when the owner refused to give a password (the document is reset).
bool CPdfDocument::OpenWithPassword(const unsigned char* data, size_t length) {
    m_file.Open(data, length, nullptr, nullptr);
    auto ownerAccess = [this]() {
        const CPdfXRef* xref = m_file.GetXRef();
        return m_file.IsOpen() && xref != nullptr && xref->GetEncryption().ownerAuthorized;
    };
    if (!m_file.IsEncrypted() || ownerAccess()) {
        return true;
    }
    if (m_file.GetSetupResult() == kSetupUnknownFilter) {
        // No password can open it: asking for one would only loop.
        throw PdfExcpt(kLoadLocation, "Document is encrypted with an unsupported security handler");
    }
    if (m_callback == nullptr) {
        throw PdfExcpt(kLoadLocation, "Document is encrypted but encryption callback is zero");
    }
    std::vector<std::string> tried;
    for (int requests = 1;; ++requests) {
        std::string password;
        if (!m_callback->OnPasswordRequest(this, password)) {
            Reset();
            return false;
        }
        if (requests > kMaxPasswordRequests ||
            std::find(tried.begin(), tried.end(), password) != tried.end()) {
            Reset();
            throw PdfExcpt(kLoadLocation, "Invalid password");
        }
        tried.push_back(password);
        const bool userOpened = m_file.Open(data, length, nullptr, password.c_str());
        if (userOpened && ownerAccess()) {
            return true;
        }
        if (m_file.Open(data, length, password.c_str(), nullptr)) {
            return true;
        }
        if (userOpened) {
            // A user password: the document opens with user rights.
            m_file.Open(data, length, nullptr, password.c_str());
            return true;
        }
    }
}

// Returns false when the owner cancelled (the document is reset).
bool CPdfDocument::LoadProper() {
    m_reader = m_file.GetXRef();
    if (!m_file.IsOpen() || m_reader == nullptr) {
        throw PdfExcpt(kLoadLocation, "Couldn't read xref table");
    }
    m_version = m_file.GetVersion();
    m_fileSize = static_cast<int>(m_file.GetDataLength());

    ReadRawObjects();
    BuildTrailer();

    // Trailer references: only a reference counts; the newest trailer first.
    bool haveRoot = false;
    bool haveInfo = false;
    bool haveEncrypt = false;
    for (auto it = m_trailers.rbegin(); it != m_trailers.rend(); ++it) {
        const auto* root = LookupDirect<CPdfIndirectRef>(**it, "Root");
        if (!haveRoot && root != nullptr) {
            m_rootRef.Set(root->GetObjNum(), root->GetGenNum());
            haveRoot = true;
        }
        const auto* info = LookupDirect<CPdfIndirectRef>(**it, "Info");
        if (!haveInfo && info != nullptr) {
            m_infoRef.Set(info->GetObjNum(), info->GetGenNum());
            haveInfo = true;
        }
        const auto* encrypt = LookupDirect<CPdfIndirectRef>(**it, "Encrypt");
        if (!haveEncrypt && encrypt != nullptr) {
            haveEncrypt = true;
            if (dynamic_cast<CPdfDictionary*>(
                    GetObject(encrypt->GetObjNum(), encrypt->GetGenNum())) != nullptr) {
                m_encrypted = true;
                m_encryptRef.Set(encrypt->GetObjNum(), encrypt->GetGenNum());
            }
        }
    }
    if (!haveRoot) {
        throw PdfExcpt(kLoadLocation, "Root object cannot be found");
    }
    // The file layer decrypts through an /Encrypt the document cannot see (a
    // direct dictionary, legal in the trailer): nothing would decrypt the
    // stored objects, and the output would be ciphertext.
    if (m_file.IsEncrypted() && !m_encrypted) {
        throw PdfExcpt(kLoadLocation, "Unsupported encryption dictionary");
    }

    const CPdfArray* id = nullptr;
    for (auto it = m_trailers.rbegin(); it != m_trailers.rend() && id == nullptr; ++it) {
        id = LookupDirect<CPdfArray>(**it, "ID");
    }
    if (id != nullptr && id->GetCount() > 0) {
        m_id.CopyFrom(*id);
        if (m_id.GetCount() == 1) {
            m_id.Add(m_id.GetAt(0));  // ISO 32000-1 14.4: an ID has two strings
        }
    } else if (m_encrypted) {
        throw PdfExcpt(kLoadLocation, "Document is encrypted but ID is missing");
    } else {
        // A fresh ID: two identical 16-byte strings from a clock-seeded
        // generator (ISO 32000-1 14.4 only asks for uniqueness).
        std::random_device device;
        std::mt19937 generator(static_cast<std::mt19937::result_type>(
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            device()));
        unsigned char bytes[16];
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(generator() & 0xFF);
        }
        CPdfString first(bytes, 16);
        m_id.Add(&first);
        m_id.Add(&first);
    }

    if (m_encrypted) {
        DecryptAllObjects();
    }
    // Every stored object holds its own bytes now and nothing below reads the
    // file: drop it (bytes, cross-reference table, caches) before the page
    // tree and the writer parse objects, so that the file is not held beside
    // them. (DecryptAllObjects has already done so.)
    m_reader = nullptr;
    m_file.Close();
    if (!ExpandObjectStreams()) {
        return false;
    }
    RemoveLayoutObjects();

    if (!Progress(kPageTreePhase, 60)) {
        Reset();
        return false;
    }
    BuildPageTree();
    DecodeUrlTargets();
    // Pages are parsed again when they are worked on.
    for (size_t i = 0; i < m_pageLeaves.size(); ++i) {
        (void)RepackPageObject(i);
    }
    m_loaded = true;
    if (!Progress(kPageTreePhase, 100)) {
        Reset();
        return false;
    }
    return true;
}

// First pass: every object of the cross-reference table, parsed into an
// unparsed-body CPdfIndirect. Object streams are not stored; their members
// arrive one by one as compressed entries.
void CPdfDocument::ReadRawObjects() {
    const int count = m_reader->GetEntryCount();
    for (int objNum = 1; objNum < count; ++objNum) {
        const CPdfXRefEntry entry = m_reader->GetEntry(objNum);
        if (entry.type != kXRefInUse && entry.type != kXRefCompressed) {
            continue;
        }
        const int genNum = entry.type == kXRefCompressed ? 0 : entry.gen;
        // Generations beyond 65535 cannot be referenced by a conforming file
        // (ISO 32000-1 7.3.10) nor written in a table entry.
        if (genNum < 0 || genNum > 65535) {
            continue;
        }
        size_t length = 0;
        CHeapBytes raw = m_file.GetRawObject(objNum, &length);
        if (!raw) {
            continue;
        }
        size_t consumed = 0;
        std::unique_ptr<CPdfIndirect> object(
            CPdfIndirect::ParseFromBuf(objNum, genNum, raw.get(), length, consumed));
        raw.reset();
        // Only a parsed /Type /ObjStm stream is an object stream; the word
        // alone also shows up in content, metadata and binary data.
        if (ContainsBytes(object->GetBody(), object->GetBodyLength(), "ObjStm") &&
            object->IsStream() && TryParse(*object)) {
            const auto* stream = dynamic_cast<const CPdfStream*>(object->GetDirect());
            if (stream != nullptr && IsNamed(stream->GetDictionary(), "Type", "ObjStm")) {
                continue;
            }
        }
        AppendObject(std::move(object));
    }
}

void CPdfDocument::BuildTrailer() {
    const CPdfObject2& source = m_reader->GetTrailer();
    auto trailer = std::make_unique<CPdfDictionary>();
    if (source.IsDict()) {
        const CPdfDictionary2& dict = *source.GetDict();
        CPdfDictionary::NewEntries entries;
        for (int i = 0; i < dict.GetCount(); ++i) {
            const std::string& key = dict.KeyAt(i);
            const CPdfObject2& value = dict.ValueAt(i);
            if (value.IsRef()) {
                entries.emplace_back(
                    key, std::make_unique<CPdfIndirectRef>(value.GetRefNum(), value.GetRefGen()));
            } else if (value.IsInt()) {
                entries.emplace_back(key, std::make_unique<CPdfNumeric>(value.GetInt()));
            } else if (value.IsArray()) {
                auto array = std::make_unique<CPdfArray>();
                const CPdfArray2& items = *value.GetArray();
                for (int k = 0; k < items.GetCount(); ++k) {
                    if (items.At(k).IsString()) {
                        array->Append(new CPdfString(items.At(k).GetStringBytes()));
                    }
                }
                entries.emplace_back(key, std::move(array));
            }
        }
        trailer->AddNewAll(std::move(entries));
    }
    m_trailers.push_back(std::move(trailer));
}

// Every stored object except the encryption dictionary and the
// cross-reference streams is decrypted with the file key. Strings of objects
// that came out of object streams were decrypted with their stream.
// Decryption parses every object: what it needs from the reader is copied
// first and the file is closed, so that the file is not held beside them.
// Objects other than streams go back to their bytes once decrypted.
void CPdfDocument::DecryptAllObjects() {
    const CPdfEncryptionParams crypt = m_reader->GetEncryption();
    const std::vector<int>& xrefStreams = m_reader->GetXRefStreamNums();
    const std::unordered_set<int> skipped(xrefStreams.begin(), xrefStreams.end());
    const int entryCount = m_reader->GetEntryCount();
    std::vector<int> stringModes;
    stringModes.reserve(m_objects.size());
    for (const auto& object : m_objects) {
        const int objNum = object->GetObjNum();
        stringModes.push_back(objNum < entryCount ? m_reader->GetEntryType(objNum) : kXRefInUse);
    }
    m_reader = nullptr;
    m_file.Close();
    for (size_t index = 0; index < m_objects.size(); ++index) {
        const auto& object = m_objects[index];
        const int objNum = object->GetObjNum();
        const int genNum = object->GetGenNum();
        if ((objNum == m_encryptRef.GetObjNum() && genNum == m_encryptRef.GetGenNum()) ||
            skipped.count(objNum) != 0) {
            continue;
        }
        const int stringMode = stringModes[index];
        const bool wasBytes = object->GetDirect() == nullptr;
        if (wasBytes) {
            object->InternalParse();
        }
        // /EncryptMetadata false: metadata stream data is stored in plain
        // text (ISO 32000-1 7.6.3.1); its dictionary's strings are not.
        auto* stream = dynamic_cast<CPdfStream*>(object->GetDirect());
        if (!crypt.encryptMetadata && stream != nullptr &&
            IsNamed(stream->GetDictionary(), "Type", "Metadata")) {
            stream->GetDictionary().Crypt(crypt.fileKey, crypt.keyLength, crypt.algorithm, objNum,
                                          genNum, stringMode, false);
            continue;
        }
        object->Crypt(crypt.fileKey, crypt.keyLength, crypt.algorithm, objNum, genNum, stringMode,
                      false);
        if (wasBytes) {
            // Held as its (now plain) bytes again until it is used, as in a
            // file without encryption; streams stay parsed.
            (void)object->Repack();
        }
    }
    m_keyBits = crypt.keyLength * 8;
    m_ownerAccess = crypt.ownerAuthorized;
    m_sourceAlgorithm = crypt.algorithm;
    m_encrypted = false;
}

// Object streams still stored (for instance one whose /Type is spelled with
// a # escape, which the first pass's byte test cannot see) are expanded here.
// Objects appended by an expansion are walked too.
bool CPdfDocument::ExpandObjectStreams() {
    std::unordered_set<uint64_t> seen;
    int lastPercent = -1;
    for (size_t index = 0; index < m_objects.size(); ++index) {
        CPdfIndirect& object = *m_objects[index];
        if (!seen.insert(RefKey(object.GetObjNum(), object.GetGenNum())).second) {
            continue;
        }
        const int percent = 40 + static_cast<int>(20 * static_cast<int64_t>(index) /
                                                  static_cast<int64_t>(m_objects.size()));
        if (percent != lastPercent) {
            lastPercent = percent;
            if (!Progress(kExpandingPhase, percent)) {
                Reset();
                return false;
            }
        }
        if (!object.IsStream() || (object.GetDirect() == nullptr && !MayBeLayoutStream(object)) ||
            !TryParse(object)) {
            continue;
        }
        auto* stream = dynamic_cast<CPdfStream*>(object.GetDirect());
        if (stream != nullptr && IsNamed(stream->GetDictionary(), "Type", "ObjStm")) {
            ExpandObjectStream(*stream);
        }
    }
    return true;
}

void CPdfDocument::ExpandObjectStream(CPdfStream& stream) {
    if (!stream.IsDecoded()) {
        try {
            stream.Inflate();
        } catch (const PdfExcpt&) {
            throw PdfExcpt(kLoadLocation, "One of object streams cannot be inflated");
        }
    }
    const CPdfDictionary& dict = stream.GetDictionary();
    const auto* nValue = LookupDirect<CPdfNumeric>(dict, "N");
    if (nValue == nullptr) {
        throw PdfExcpt(kLoadLocation, "'N' record is missing in object stream");
    }
    const auto* firstValue = LookupDirect<CPdfNumeric>(dict, "First");
    if (firstValue == nullptr) {
        throw PdfExcpt(kLoadLocation, "'First' record is missing in object stream");
    }
    if (LookupDirect<CPdfNumeric>(dict, "Length") == nullptr) {
        throw PdfExcpt(kLoadLocation, "'Length' record is missing in object stream");
    }
    const int n = NumericToInt(*nValue);
    const int first = NumericToInt(*firstValue);
    // The data's real length: an unfiltered stream's /Length may claim more.
    const int length = stream.GetDataLength();
    if (first < 1 || n < 1 || length - first < 1) {
        throw PdfExcpt(kLoadLocation, "Error in object stream dictionary");
    }
    const unsigned char* data = stream.GetData();
    const size_t headerLength = static_cast<size_t>(first);

    // Header: pairs of object number and offset, read while there are bytes.
    std::vector<int> numbers;
    size_t pos = 0;
    while (pos < headerLength) {
        const unsigned char c = data[pos];
        if (IsObjStmWhite(c)) {
            ++pos;
            continue;
        }
        if (c < '0' || c > '9') {
            throw PdfExcpt(kLoadLocation, "Unexpected symbol while parsing an object stream");
        }
        size_t used = 0;
        std::unique_ptr<CPdfNumeric> value(
            CPdfNumeric::ParseFromBuf(data + pos, headerLength - pos, used));
        if (!value->IsInteger()) {
            throw PdfExcpt(kLoadLocation, "Malformed object stream");
        }
        numbers.push_back(value->GetInt());
        pos += used == 0 ? 1 : used;
    }
    if (numbers.size() % 2 != 0) {
        throw PdfExcpt(kLoadLocation, "Malformed object stream");
    }

    const size_t available = static_cast<size_t>(length - first);
    const unsigned char* objects = data + first;
    for (size_t i = 0; i < numbers.size(); i += 2) {
        const int objNum = numbers[i];
        const int offset = numbers[i + 1];
        if (offset < 0 || static_cast<size_t>(offset) >= available) {
            throw PdfExcpt(kLoadLocation, "Malformed object stream");
        }
        // A number no conforming file uses would make the writer's table
        // run to it: such a member cannot be referenced and is left out.
        if (objNum < 1 || objNum > kMaxObjectNumber) {
            continue;
        }
        const unsigned char* text = objects + offset;
        size_t remaining = available - static_cast<size_t>(offset);
        while (remaining > 0 && IsObjStmWhite(*text)) {
            ++text;
            --remaining;
        }
        if (remaining == 0) {
            throw PdfExcpt(kLoadLocation, "Malformed object stream");
        }
        size_t used = 0;
        std::unique_ptr<IPdfObject> value;
        const unsigned char c = text[0];
        if (c == '<' && remaining > 1 && text[1] == '<') {
            value.reset(CPdfDictionary::ParseFromBuf(text, remaining, used));
        } else if (c == '[') {
            value.reset(CPdfArray::ParseFromBuf(text, remaining, used));
        } else if (c == '(' || c == '<') {
            value.reset(CPdfString::ParseFromBuf(text, remaining, used));
        } else if (c == 't' || c == 'f') {
            value.reset(CPdfBoolean::ParseFromBuf(text, remaining, used));
        } else if (c == '/') {
            value.reset(CPdfName::ParseFromBuf(text, remaining, used));
        } else if (c == 'n') {
            value.reset(CPdfNull::ParseFromBuf(text, remaining, used));
        } else {
            value.reset(CPdfNumeric::ParseFromBuf(text, remaining, used));
        }
        if (!value) {
            throw PdfExcpt(kLoadLocation, "Parser error");
        }
        auto indirect = std::make_unique<CPdfIndirect>(objNum, 0);
        indirect->SetDirect(value.release());
        AppendObject(std::move(indirect));
    }
}

// Object streams and cross-reference streams described the old file; the
// writer makes a classic table. The first /Linearized dictionary goes too
// (its hints would be wrong for the new layout).
void CPdfDocument::RemoveLayoutObjects() {
    const size_t before = m_objects.size();
    m_objects.erase(
        std::remove_if(m_objects.begin(), m_objects.end(),
                       [](const std::unique_ptr<CPdfIndirect>& object) {
                           if (!object->IsStream() ||
                               (object->GetDirect() == nullptr && !MayBeLayoutStream(*object)) ||
                               !TryParse(*object)) {
                               return false;
                           }
                           const auto* stream =
                               dynamic_cast<const CPdfStream*>(object->GetDirect());
                           return stream != nullptr &&
                                  (IsNamed(stream->GetDictionary(), "Type", "ObjStm") ||
                                   IsNamed(stream->GetDictionary(), "Type", "XRef"));
                       }),
        m_objects.end());
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CPdfIndirect& object = *m_objects[i];
        if (object.GetDirect() == nullptr &&
            (!object.IsDictionary() ||
             !ContainsBytes(object.GetBody(), object.GetBodyLength(), "Linearized") ||
             !TryParse(object))) {
            continue;
        }
        const auto* dict = dynamic_cast<const CPdfDictionary*>(object.GetDirect());
        if (dict != nullptr && dict->Get("Linearized") != nullptr) {
            m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (m_objects.size() != before) {
        m_indexValid = false;
    }
}

// --- Stored objects ---------------------------------------------------------

void CPdfDocument::IndexObject(size_t index) {
    const CPdfIndirect& object = *m_objects[index];
    const int objNum = object.GetObjNum();
    const auto inserted = m_indexByNumber.emplace(objNum, index);
    // Another generation under a number already stored: reached by (number,
    // generation) only, so it gets an entry of its own.
    if (!inserted.second && m_objects[inserted.first->second]->GetGenNum() != object.GetGenNum()) {
        m_otherGenerations.emplace(RefKey(objNum, object.GetGenNum()), index);
    }
    m_maxObjectNumber = std::max(m_maxObjectNumber, objNum);
}

void CPdfDocument::AppendObject(std::unique_ptr<CPdfIndirect> object) {
    m_objects.push_back(std::move(object));
    if (m_indexValid) {
        IndexObject(m_objects.size() - 1);
    }
}

void CPdfDocument::RebuildIndex() {
    m_indexByNumber.clear();
    m_otherGenerations.clear();
    m_maxObjectNumber = 0;
    m_indexByNumber.reserve(m_objects.size());
    for (size_t i = 0; i < m_objects.size(); ++i) {
        IndexObject(i);
    }
    m_indexValid = true;
}

CPdfIndirect* CPdfDocument::FindStored(int objNum, int genNum) {
    CPdfIndirect* first = FindStoredByNumber(objNum);
    if (first == nullptr || first->GetGenNum() == genNum) {
        return first;
    }
    const auto it = m_otherGenerations.find(RefKey(objNum, genNum));
    return it == m_otherGenerations.end() ? nullptr : m_objects[it->second].get();
}

CPdfIndirect* CPdfDocument::FindStoredByNumber(int objNum) {
    if (!m_indexValid) {
        RebuildIndex();
    }
    const auto it = m_indexByNumber.find(objNum);
    return it == m_indexByNumber.end() ? nullptr : m_objects[it->second].get();
}

int CPdfDocument::GetMaxObjectNumber() const {
    if (m_indexValid) {
        return m_maxObjectNumber;
    }
    int max = 0;
    for (const auto& object : m_objects) {
        max = std::max(max, object->GetObjNum());
    }
    return max;
}

IPdfObject* CPdfDocument::GetObject(int objNum, int genNum) {
    CPdfIndirect* object = FindStored(objNum, genNum);
    if (object == nullptr) {
        return nullptr;
    }
    if (object->GetDirect() == nullptr) {
        object->InternalParse();
    }
    return object->GetDirect();
}

const CPdfDocument::CLinkAnnotFacts*
CPdfDocument::ReadLinkAnnot(int objNum, int genNum, bool withUri, CLinkAnnotFacts& scratch) {
    CPdfIndirect* stored = FindStored(objNum, genNum);
    if (stored == nullptr) {
        return nullptr;
    }
    if (stored->GetDirect() == nullptr) {
        const auto entry = FindLinkFacts(objNum, genNum);
        if (entry != m_linkFacts.end()) {
            return &entry->second;
        }
    }
    auto* annot = dynamic_cast<CPdfDictionary*>(GetObject(objNum, genNum));
    if (annot == nullptr) {
        return nullptr;
    }
    ReadLinkFacts(*annot, withUri, scratch);
    return &scratch;
}

CPdfDocument::CLinkFactsList::iterator CPdfDocument::FindLinkFacts(int objNum, int genNum) {
    const uint64_t key = RefKey(objNum, genNum);
    const auto it = std::lower_bound(m_linkFacts.begin(), m_linkFacts.end(), key,
                                     [](const std::pair<uint64_t, CLinkAnnotFacts>& entry,
                                        uint64_t k) { return entry.first < k; });
    return it != m_linkFacts.end() && it->first == key ? it : m_linkFacts.end();
}

void CPdfDocument::RepackAnnotation(int objNum, int genNum) {
    CPdfIndirect* stored = FindStored(objNum, genNum);
    const auto* annot =
        stored != nullptr ? dynamic_cast<const CPdfDictionary*>(stored->GetDirect()) : nullptr;
    const auto entry = annot != nullptr ? FindLinkFacts(objNum, genNum) : m_linkFacts.end();
    if (entry == m_linkFacts.end() || !ReadsOnlyItsBody(*annot)) {
        return;
    }
    // The facts are what the rendered bytes will read as. Everything they
    // hold reads back as it stands except numbers, since a real is written
    // with a limited number of digits: the /Rect array is read back from its
    // own rendering. Bytes that would not read back keep no facts: the
    // object is read as it is then.
    CLinkAnnotFacts facts;
    bool readBack = true;
    try {
        ReadLinkFacts(*annot, true, facts);
        if (facts.rectCount >= 4) {
            // Direct, as ReadsOnlyItsBody found.
            const auto* rectArray = LookupDirect<CPdfArray>(*annot, "Rect");
            std::string written;
            rectArray->AppendRendering(written);
            size_t consumed = 0;
            const std::unique_ptr<CPdfArray> rect(CPdfArray::ParseFromBuf(
                reinterpret_cast<const unsigned char*>(written.data()), written.size(), consumed));
            ReadRectFacts(*rect, facts);
        }
    } catch (const PdfExcpt&) {
        readBack = false;
    }
    if (!stored->Repack()) {
        return;
    }
    if (readBack) {
        entry->second = std::move(facts);
    } else {
        m_linkFacts.erase(entry);
    }
}

template <class T> T* CPdfDocument::LookupTyped(const CPdfDictionary& dict, const char* key) {
    IPdfObject* value = dict.Get(key);
    // A chain of references ends after a fixed number of hops: references
    // that name each other never reach a value.
    for (int hop = 0; value != nullptr && hop <= kMaxReferenceHops; ++hop) {
        if (auto* typed = dynamic_cast<T*>(value)) {
            return typed;
        }
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(value);
        if (ref == nullptr) {
            return nullptr;
        }
        value = GetObject(ref->GetObjNum(), ref->GetGenNum());
    }
    return nullptr;
}

CPdfDictionary* CPdfDocument::LookupDictionary(const CPdfDictionary& dict, const char* key) {
    return LookupTyped<CPdfDictionary>(dict, key);
}
CPdfArray* CPdfDocument::LookupArray(const CPdfDictionary& dict, const char* key) {
    return LookupTyped<CPdfArray>(dict, key);
}
CPdfStream* CPdfDocument::LookupStream(const CPdfDictionary& dict, const char* key) {
    return LookupTyped<CPdfStream>(dict, key);
}
CPdfNumeric* CPdfDocument::LookupNumeric(const CPdfDictionary& dict, const char* key) {
    return LookupTyped<CPdfNumeric>(dict, key);
}
CPdfString* CPdfDocument::LookupString(const CPdfDictionary& dict, const char* key) {
    return LookupTyped<CPdfString>(dict, key);
}

CPdfDictionary* CPdfDocument::FindResources(CPdfDictionary* dict) {
    std::unordered_set<const CPdfDictionary*> visited;
    for (int hop = 0; dict != nullptr && hop <= kMaxParentHops; ++hop) {
        if (!visited.insert(dict).second) {
            return nullptr;  // a /Parent loop
        }
        if (CPdfDictionary* resources = LookupDictionary(*dict, "Resources")) {
            return resources;
        }
        dict = LookupDictionary(*dict, "Parent");
    }
    return nullptr;
}

std::string CPdfDocument::GetInfoBytes(const char* key) {
    if (m_infoRef.GetObjNum() <= 0) {
        return std::string();
    }
    const auto* info =
        dynamic_cast<CPdfDictionary*>(GetObject(m_infoRef.GetObjNum(), m_infoRef.GetGenNum()));
    if (info == nullptr) {
        return std::string();
    }
    const CPdfString* value = LookupString(*info, key);
    return value == nullptr ? std::string() : value->GetBytes();
}

std::string CPdfDocument::GetInfoString(const char* key) {
    // The byte form of the value, so that a hex string reads as its bytes.
    CPdfString text(GetInfoBytes(key));
    return std::string(text.GetString());
}

// --- Page tree --------------------------------------------------------------

CPdfDictionary* CPdfDocument::LookupCatalog(const char* location) {
    auto* catalog =
        dynamic_cast<CPdfDictionary*>(GetObject(m_rootRef.GetObjNum(), m_rootRef.GetGenNum()));
    if (catalog == nullptr) {
        throw PdfExcpt(location, "Catalog object error");
    }
    return catalog;
}

void CPdfDocument::BuildPageTree() {
    m_pageTree.reset();
    m_pageLeaves.clear();
    m_pagesBeforeBadNode = SIZE_MAX;
    CPdfDictionary* catalog = LookupCatalog(kPageTreeLocation);
    const auto* pagesRef = LookupDirect<CPdfIndirectRef>(*catalog, "Pages");
    if (pagesRef == nullptr) {
        throw PdfExcpt(kPageTreeLocation, "Catalog object error");
    }
    auto* pages =
        dynamic_cast<CPdfDictionary*>(GetObject(pagesRef->GetObjNum(), pagesRef->GetGenNum()));
    if (pages == nullptr) {
        throw PdfExcpt(kPageTreeLocation, "Catalog object error");
    }
    auto root = std::make_unique<PageTreeNode>();
    root->ref.Set(pagesRef->GetObjNum(), pagesRef->GetGenNum());
    std::vector<int> path;
    size_t nodeCount = 1;
    AddPageTreeKids(*root, 0, 1, path, nodeCount);
    m_pageTree = std::move(root);
    CollectLeaves(*m_pageTree);
    MarkRepackablePages();
}

// Kids naming a node on the current path (a cycle) are refused; depth and the
// total number of nodes are capped, so that a tree whose nodes share kids
// cannot grow exponentially either.
void CPdfDocument::AddPageTreeKids(PageTreeNode& node, int inheritedRotation, int depth,
                                   std::vector<int>& path, size_t& nodeCount) {
    // Every node was checked to be a stored dictionary when it was added.
    auto* dict =
        dynamic_cast<CPdfDictionary*>(GetObject(node.ref.GetObjNum(), node.ref.GetGenNum()));
    if (dict == nullptr) {
        throw PdfExcpt(kPageTreeLocation, "Bad kid encountered");
    }
    const auto* type = LookupDirect<CPdfName>(*dict, "Type");
    if (type == nullptr) {
        throw PdfExcpt(kPageTreeLocation, "Type value is not a name");
    }
    const std::string name = type->GetBytes();
    node.kind = name == "Pages"  ? PageTreeNode::kPages
                : name == "Page" ? PageTreeNode::kPage
                                 : PageTreeNode::kOther;
    const CPdfNumeric* rotate = LookupNumeric(*dict, "Rotate");
    node.rotate = rotate != nullptr ? NumericToInt(*rotate) : inheritedRotation;
    if (node.kind != PageTreeNode::kPages) {
        return;  // a leaf
    }
    if (depth > kMaxPageTreeDepth) {
        throw PdfExcpt(kPageTreeLocation, "Page tree nested too deeply");
    }
    const CPdfArray* kids = LookupArray(*dict, "Kids");
    if (kids == nullptr) {
        throw PdfExcpt(kPageTreeLocation, "Invalid kids record");
    }
    path.push_back(node.ref.GetObjNum());
    // Every legitimate node is a distinct stored object.
    const size_t maxNodes = m_objects.size() + 1;
    for (int i = 0; i < kids->GetCount(); ++i) {
        const auto* ref = dynamic_cast<const CPdfIndirectRef*>(kids->GetAt(i));
        if (ref == nullptr) {
            throw PdfExcpt(kPageTreeLocation, "Bad kid reference encountered");
        }
        auto* dict = dynamic_cast<CPdfDictionary*>(GetObject(ref->GetObjNum(), ref->GetGenNum()));
        if (dict == nullptr ||
            std::find(path.begin(), path.end(), ref->GetObjNum()) != path.end() ||
            ++nodeCount > maxNodes) {
            throw PdfExcpt(kPageTreeLocation, "Bad kid encountered");
        }
        auto kid = std::make_unique<PageTreeNode>();
        kid->ref.Set(ref->GetObjNum(), ref->GetGenNum());
        node.kids.push_back(std::move(kid));
    }
    for (auto& kid : node.kids) {
        AddPageTreeKids(*kid, node.rotate, depth + 1, path, nodeCount);
    }
    path.pop_back();
}

// Depth-first order of FindPage: "Page" nodes are the pages; a node of any
// other type than "Page"/"Pages" makes the search fail once it is reached.
void CPdfDocument::CollectLeaves(const PageTreeNode& root) {
    std::vector<const PageTreeNode*> stack{&root};
    while (!stack.empty()) {
        const PageTreeNode* node = stack.back();
        stack.pop_back();
        if (node->kind == PageTreeNode::kPages) {
            for (auto it = node->kids.rbegin(); it != node->kids.rend(); ++it) {
                stack.push_back(it->get());
            }
        } else if (node->kind == PageTreeNode::kPage) {
            m_pageLeaves.push_back(node);
        } else if (m_pagesBeforeBadNode == SIZE_MAX) {
            m_pagesBeforeBadNode = m_pageLeaves.size();
        }
    }
}

CPdfDictionary* CPdfDocument::FindPage(int pageNumber, int* rotate) {
    if (m_pageTree == nullptr || pageNumber < 1) {
        return nullptr;
    }
    const auto index = static_cast<size_t>(pageNumber - 1);
    // The depth-first walk meets the bad node before page `pageNumber`.
    if (m_pagesBeforeBadNode != SIZE_MAX && index >= m_pagesBeforeBadNode) {
        throw PdfExcpt(kPageSearchLocation, "Invalid /Type entry in page tree object");
    }
    if (index >= m_pageLeaves.size()) {
        return nullptr;
    }
    const PageTreeNode* leaf = m_pageLeaves[index];
    if (rotate != nullptr) {
        *rotate = leaf->rotate;
    }
    CPdfIndirect* stored = FindStored(leaf->ref.GetObjNum(), leaf->ref.GetGenNum());
    if (stored == nullptr) {
        return nullptr;
    }
    if (stored->GetDirect() == nullptr) {
        if (m_pageScopes == 0) {
            stored->InternalParse();
        } else {
            ParsePageObject(index, *stored);
            if ((m_pageFlags[index] & kPageNoted) == 0) {
                m_pageFlags[index] |= kPageNoted;
                m_notedPages.push_back(index);
            }
        }
    }
    return dynamic_cast<CPdfDictionary*>(stored->GetDirect());
}

// A leaf is given back to its bytes only when nothing else can borrow from
// its dictionary: its object is no other leaf's (a tree may name one page
// twice) and no /Parent chain of a page passes through it (resources are
// looked up along those chains, and fonts keep what they find).
void CPdfDocument::MarkRepackablePages() {
    m_pageFlags.assign(m_pageLeaves.size(), 0);
    m_pageBytes.clear();
    m_pageBytes.resize(m_pageLeaves.size());
    m_notedPages.clear();
    std::unordered_map<uint64_t, int> leaves;
    for (const PageTreeNode* leaf : m_pageLeaves) {
        ++leaves[RefKey(leaf->ref.GetObjNum(), leaf->ref.GetGenNum())];
    }
    // Every object a chain of /Parent entries (and references) reaches from
    // a page, as the resource lookups follow them. Objects off the tree are
    // parsed to follow them; one that does not parse ends its chain there,
    // as it ends the lookups. Every chain is followed to its end, however
    // long (the lookups have caps of their own): each step names an object
    // no step named before, so all the chains together take at most one
    // step per object.
    std::unordered_set<uint64_t> ancestors;
    for (const PageTreeNode* leaf : m_pageLeaves) {
        IPdfObject* value = GetObject(leaf->ref.GetObjNum(), leaf->ref.GetGenNum());
        while (value != nullptr) {
            const auto* node = dynamic_cast<const CPdfDictionary*>(value);
            const auto* parent =
                dynamic_cast<const CPdfIndirectRef*>(node != nullptr ? node->Get("Parent") : value);
            if (parent == nullptr) {
                break;
            }
            if (!ancestors.insert(RefKey(parent->GetObjNum(), parent->GetGenNum())).second) {
                break;  // the rest of this chain is known
            }
            CPdfIndirect* stored = FindStored(parent->GetObjNum(), parent->GetGenNum());
            value = stored != nullptr && TryParse(*stored) ? stored->GetDirect() : nullptr;
        }
    }
    for (size_t i = 0; i < m_pageLeaves.size(); ++i) {
        const uint64_t key =
            RefKey(m_pageLeaves[i]->ref.GetObjNum(), m_pageLeaves[i]->ref.GetGenNum());
        if (leaves[key] == 1 && ancestors.count(key) == 0) {
            m_pageFlags[i] = kPageRepackable;
        }
    }
}

bool CPdfDocument::RepackPageObject(size_t index) {
    if (index >= m_pageFlags.size() || (m_pageFlags[index] & kPageRepackable) == 0 ||
        m_readAhead != nullptr) {
        return false;
    }
    // Processed content borrows the fonts of the page's resources.
    const CCachedPage* cached = FindCachedPage(static_cast<int>(index) + 1);
    if (cached != nullptr && cached->content != nullptr) {
        return false;
    }
    const PageTreeNode* leaf = m_pageLeaves[index];
    CPdfIndirect* stored = FindStored(leaf->ref.GetObjNum(), leaf->ref.GetGenNum());
    if (stored == nullptr || stored->GetDirect() == nullptr ||
        stored->GetDirect()->GetType() != kPdfTypeDictionary) {
        return false;
    }
    CPageBytes& kept = m_pageBytes[index];
    if (kept.bytes) {
        stored->ReturnToBody(std::move(kept.bytes), kept.length);
        kept.length = 0;
        return true;
    }
    return stored->Repack();
}

void CPdfDocument::ParsePageObject(size_t index, CPdfIndirect& stored) {
    CPageBytes& kept = m_pageBytes[index];
    kept.bytes.reset();
    kept.length = 0;
    if ((m_pageFlags[index] & kPageRepackable) != 0 && stored.GetBody() != nullptr) {
        const size_t length = stored.GetBodyLength();
        kept.bytes.reset(static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1)));
        if (!kept.bytes) {
            throw std::bad_alloc();
        }
        if (length > 0) {
            std::memcpy(kept.bytes.get(), stored.GetBody(), length);
        }
        kept.length = length;
    }
    try {
        stored.InternalParse();
    } catch (...) {
        kept.bytes.reset();
        kept.length = 0;
        throw;
    }
}

void CPdfDocument::ReleasePage(int pageNumber) {
    const auto index = static_cast<size_t>(pageNumber - 1);
    if (pageNumber < 1 || index >= m_pageFlags.size() || (m_pageFlags[index] & kPageNoted) == 0) {
        return;
    }
    if (RepackPageObject(index)) {
        m_pageFlags[index] &= static_cast<unsigned char>(~kPageNoted);
    }
}

void CPdfDocument::ReleasePages() {
    for (const size_t index : m_notedPages) {
        if (index < m_pageFlags.size() && (m_pageFlags[index] & kPageNoted) != 0) {
            if (!RepackPageObject(index)) {
                // Something still borrows from it: it stays parsed, and
                // whoever holds it may change it.
                m_pageBytes[index].bytes.reset();
            }
            m_pageFlags[index] &= static_cast<unsigned char>(~kPageNoted);
        }
    }
    m_notedPages.clear();
}

CPdfDocument::CPageScope::CPageScope(CPdfDocument& doc) : m_doc(doc) { ++m_doc.m_pageScopes; }

CPdfDocument::CPageScope::~CPageScope() {
    if (--m_doc.m_pageScopes == 0) {
        try {
            m_doc.ReleasePages();
        } catch (...) {
            // Out of memory while rendering: the pages stay parsed.
        }
    }
}

size_t CPdfDocument::LeafIndexOf(const CPdfDictionary& page) {
    for (size_t i = 0; i < m_pageLeaves.size(); ++i) {
        const CPdfIndirectRef& ref = m_pageLeaves[i]->ref;
        const CPdfIndirect* stored = FindStored(ref.GetObjNum(), ref.GetGenNum());
        if (stored != nullptr && stored->GetDirect() == &page) {
            return i;
        }
    }
    return SIZE_MAX;
}

int CPdfDocument::GetPageCount() {
    CPdfDictionary* catalog = LookupCatalog(kPageCountLocation);
    CPdfDictionary* pages = LookupDictionary(*catalog, "Pages");
    if (pages == nullptr) {
        throw PdfExcpt(kPageCountLocation, "Catalog object error");
    }
    const CPdfNumeric* count = LookupNumeric(*pages, "Count");
    if (count == nullptr) {
        throw PdfExcpt(kPageCountLocation, "Invalid count record");
    }
    return NumericToInt(*count);
}

// Link targets are stored URL-decoded. Each annotation, and each URI string,
// is decoded once per load, however many pages or /Annots entries reach it.
// Direct dictionaries in /Annots are skipped: results need an object number.
// An annotation still held as an unparsed body is examined on a parsed copy
// and only parsed in place when its URI changes, so that documents with many
// links do not hold every annotation in the (much larger) object model.
void CPdfDocument::DecodeUrlTargets() {
    std::unordered_set<uint64_t> visited;
    std::unordered_set<const CPdfString*> decoded;
    auto findUri = [this](CPdfDictionary& annot) -> CPdfString* {
        CPdfDictionary* action = LookupDictionary(annot, "A");
        return action != nullptr ? LookupString(*action, "URI") : nullptr;
    };
    const int pages = GetLeafCount();
    for (int page = 1; page <= pages; ++page) {
        CPdfDictionary* dict = FindPage(page);
        if (dict == nullptr) {
            break;
        }
        const CPdfArray* annots = LookupArray(*dict, "Annots");
        if (annots == nullptr) {
            continue;
        }
        for (int i = 0; i < annots->GetCount(); ++i) {
            const auto* ref = dynamic_cast<const CPdfIndirectRef*>(annots->GetAt(i));
            if (ref == nullptr ||
                !visited.insert(RefKey(ref->GetObjNum(), ref->GetGenNum())).second) {
                continue;
            }
            CPdfIndirect* stored = FindStored(ref->GetObjNum(), ref->GetGenNum());
            if (stored == nullptr) {
                continue;
            }
            std::unique_ptr<IPdfObject> scratch;
            IPdfObject* value = stored->GetDirect();
            if (value == nullptr) {
                scratch.reset(stored->Clone());
                auto* copy = static_cast<CPdfIndirect*>(scratch.get());
                copy->InternalParse();
                value = copy->GetDirect();
            }
            auto* annot = dynamic_cast<CPdfDictionary*>(value);
            if (annot == nullptr) {
                continue;
            }
            // An annotation that stays unparsed keeps what the link search
            // and the replacement read from it, when that is all in its own
            // body (no references to follow).
            const bool keepFacts = scratch && ReadsOnlyItsBody(*annot);
            if (keepFacts) {
                CLinkAnnotFacts facts;
                ReadLinkFacts(*annot, true, facts);
                m_linkFacts.emplace_back(RefKey(ref->GetObjNum(), ref->GetGenNum()),
                                         std::move(facts));
            }
            const auto* subtype = LookupDirect<CPdfName>(*annot, "Subtype");
            if (subtype == nullptr) {
                throw PdfExcpt(kDecodeUrlsLocation, "Annotation subtype is missing");
            }
            if (subtype->GetBytes() != "Link") {
                continue;
            }
            CPdfString* uri = findUri(*annot);
            if (uri == nullptr || uri->GetLength() == 0) {
                continue;
            }
            const std::string bytes = uri->GetBytes();
            const std::string result = UrlDecode(bytes);
            if (result == bytes) {
                continue;
            }
            if (keepFacts) {
                m_linkFacts.pop_back();  // the object is parsed below
            }
            if (scratch) {
                // The change goes into the stored object itself.
                scratch.reset();
                stored->InternalParse();
                annot = dynamic_cast<CPdfDictionary*>(stored->GetDirect());
                uri = annot != nullptr ? findUri(*annot) : nullptr;
                if (uri == nullptr) {
                    continue;
                }
            }
            if (decoded.insert(uri).second) {
                uri->SetBytes(result);
            }
        }
    }
    std::sort(m_linkFacts.begin(), m_linkFacts.end(),
              [](const std::pair<uint64_t, CLinkAnnotFacts>& a,
                 const std::pair<uint64_t, CLinkAnnotFacts>& b) { return a.first < b.first; });
}
