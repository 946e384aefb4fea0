#include "pdf/file/XRef.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "pdf/file/Stream2.h"
#include "pdf/objects/Lexer.h"
#include "pdf/objects/Parser2.h"
#include "pdf/objects/PdfExcpt.h"

namespace {

constexpr const char* kInit = "CPdfXRef::Init";
constexpr const char* kReadXRef = "CPdfXRef::ReadXRef";
constexpr const char* kReadTable = "CPdfXRef::ReadXRefTable";
constexpr const char* kReadStream = "CPdfXRef::ReadXRefStream";
constexpr const char* kReadSection = "CPdfXRef::ReadXRefStreamSection";
constexpr const char* kFetch = "CPdfXRef::Fetch";

// How far from the end "startxref" is looked for.
constexpr int64_t kStartXRefWindow = 1023;
// Digits of the startxref offset read at most (more cannot be an offset in a
// file held in memory).
constexpr int kMaxOffsetDigits = 18;
// The dense part of the entry table may run this far ahead of the entries
// actually stored.
constexpr size_t kDenseSlack = 4096;

// Object numbers a table may hold: first + count must stay within
// 0 .. kMaxObjectNumber + 1, computed in 64 bits.
bool IsValidRange(int64_t first, int64_t count) {
    return first >= 0 && count >= 0 && first + count <= int64_t{kMaxObjectNumber} + 1;
}

bool IsUnsetEntry(const CPdfXRefEntry& e) { return e.offset == -1 && e.type == kXRefFree; }

// Marks an object number as being fetched for the lifetime of a Fetch frame.
class CFetchMark {
public:
    CFetchMark(std::unordered_set<int>& set, int objNum) : m_set(set), m_objNum(objNum) {
        m_set.insert(objNum);
    }
    ~CFetchMark() { m_set.erase(m_objNum); }
    CFetchMark(const CFetchMark&) = delete;
    CFetchMark& operator=(const CFetchMark&) = delete;

private:
    std::unordered_set<int>& m_set;
    int m_objNum;
};

CPdfObject2 NullIfNoValue(CPdfObject2 value) {
    if (value.IsError() || value.IsEOF() || value.IsNone() || value.IsCmd()) {
        return CPdfObject2::MakeNull();
    }
    return value;
}

}  // namespace

// One object stream (ISO 32000-1 7.5.7), decoded completely. Its header of
// N pairs "objNum offset" has been checked: offsets are non-decreasing and
// inside the data, so member k is the window [offsets[k], offsets[k + 1])
// (the last runs to the end of the data). A stream whose header fails any
// check has no members.
struct CPdfXRef::ObjStmReader {
    int streamNum = 0;
    std::vector<unsigned char> data;
    std::vector<int> nums;
    std::vector<size_t> starts;  // absolute positions in `data`
    std::vector<CPdfObject2> values;
    std::vector<bool> parsed;

    int Count() const { return static_cast<int>(nums.size()); }
    size_t End(int k) const {
        const auto next = static_cast<size_t>(k) + 1;
        return next < starts.size() ? starts[next] : data.size();
    }
    void Clear() {
        data.clear();
        data.shrink_to_fit();
        nums.clear();
        starts.clear();
    }
};

CPdfXRef::CPdfXRef() = default;
CPdfXRef::~CPdfXRef() = default;

// ---------------------------------------------------------------------------
// Entry table

CPdfXRefEntry CPdfXRef::GetEntry(int objNum) const {
    if (objNum >= 0 && static_cast<size_t>(objNum) < m_dense.size()) {
        return m_dense[static_cast<size_t>(objNum)];
    }
    auto it = m_sparse.find(objNum);
    return it == m_sparse.end() ? CPdfXRefEntry() : it->second;
}

bool CPdfXRef::IsUnset(int objNum) const { return IsUnsetEntry(GetEntry(objNum)); }

void CPdfXRef::GrowTo(int64_t count) {
    // Callers have checked the range; the table only records its extent here.
    // Entries are stored (and memory used) only as they are read.
    if (count > m_count) {
        m_count = static_cast<int>(std::min<int64_t>(count, int64_t{kMaxObjectNumber} + 1));
    }
}

void CPdfXRef::StoreEntry(int objNum, const CPdfXRefEntry& entry) {
    if (objNum < 0 || objNum >= m_count || !IsUnset(objNum)) {
        return;  // a newer section already set this entry
    }
    const auto index = static_cast<size_t>(objNum);
    if (index >= m_dense.size()) {
        // Grow the vector while it stays within twice the entries stored (plus
        // some slack): a table of a few huge numbers stays in the map.
        const size_t limit = 2 * (m_stored + 1) + kDenseSlack;
        if (index < limit) {
            size_t newSize = std::max(index + 1, std::min(m_dense.size() * 2, limit));
            newSize = std::min(newSize, static_cast<size_t>(m_count));
            m_dense.resize(newSize);
            for (auto it = m_sparse.begin(); it != m_sparse.end();) {
                if (static_cast<size_t>(it->first) < newSize) {
                    m_dense[static_cast<size_t>(it->first)] = it->second;
                    it = m_sparse.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    if (index < m_dense.size()) {
        m_dense[index] = entry;
    } else {
        m_sparse[objNum] = entry;
    }
    ++m_stored;
}

bool CPdfXRef::GetRootRef(int* objNum, int* genNum) const {
    if (m_rootNum < 0) {
        return false;
    }
    *objNum = m_rootNum;
    *genNum = m_rootGen;
    return true;
}

bool CPdfXRef::GetInfoRef(int* objNum, int* genNum) const {
    if (m_infoNum < 0) {
        return false;
    }
    *objNum = m_infoNum;
    *genNum = m_infoGen;
    return true;
}

bool CPdfXRef::GetEncryptRef(int* objNum, int* genNum) const {
    if (m_encryptNum < 0) {
        return false;
    }
    *objNum = m_encryptNum;
    *genNum = m_encryptGen;
    return true;
}

void CPdfXRef::SetEncryption(const CPdfEncryptionParams& params) {
    m_crypt = params;
    m_crypt.keyLength = std::max(0, std::min(m_crypt.keyLength, 16));
    m_encrypted = true;
}

int64_t CPdfXRef::GetObjectOffset(int objNum) const {
    const CPdfXRefEntry e = GetEntry(objNum);
    return e.type == kXRefInUse && e.offset >= 0 ? e.offset : -1;
}

// ---------------------------------------------------------------------------
// Reading the sections

int64_t CPdfXRef::FindStartXRef() {
    // ISO 32000-1 7.5.5: "startxref", the offset and "%%EOF" end the file.
    const int64_t length = m_base->GetLength();
    const int64_t n = std::min(length, kStartXRefWindow);
    m_base->SetPos(n, 1);
    std::string tail;
    tail.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int c = m_base->GetChar();
        if (c < 0) {
            break;
        }
        tail.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    const size_t at = tail.rfind("startxref");
    if (at == std::string::npos) {
        return 0;
    }
    size_t p = at + 9;
    while (p < tail.size() && CPdfLexer::IsWhite(static_cast<unsigned char>(tail[p]))) {
        ++p;
    }
    int64_t value = 0;
    int digits = 0;
    while (p < tail.size() && tail[p] >= '0' && tail[p] <= '9') {
        if (++digits > kMaxOffsetDigits) {
            return 0;
        }
        value = value * 10 + (tail[p] - '0');
        ++p;
    }
    return value;
}

void CPdfXRef::Init(CPdfStream2* base) {
    m_base = base;
    m_startXRef = FindStartXRef();
    const int64_t length = m_base->GetLength();
    if (m_startXRef <= 0 || m_startXRef >= length) {
        throw PdfExcpt(kInit, "PDF file was damaged");
    }

    // Follow the /Prev chain to the oldest section. A chain that comes back
    // to an offset already read ends there (the sections it would read again
    // could add nothing: older entries never replace newer ones).
    std::unordered_set<int64_t> visited;
    int64_t offset = m_startXRef;
    for (int sections = 0; sections < kMaxXRefSections; ++sections) {
        visited.insert(offset);
        int64_t prev = 0;
        if (!ReadXRef(offset, &prev)) {
            break;
        }
        if (prev < 0 || prev >= length) {
            throw PdfExcpt(kInit, "PDF file was damaged");
        }
        if (visited.count(prev) != 0) {
            break;
        }
        offset = prev;
    }

    if (!m_trailer.IsDict()) {
        throw PdfExcpt(kInit, "PDF file was damaged");
    }
    const CPdfDictionary2& trailer = *m_trailer.GetDict();
    const CPdfObject2 root = trailer.LookupNF("Root");
    if (!root.IsRef()) {
        throw PdfExcpt(kInit, "PDF file was damaged");
    }
    m_rootNum = root.GetRefNum();
    m_rootGen = root.GetRefGen();
    const CPdfObject2 info = trailer.LookupNF("Info");
    if (info.IsRef()) {
        m_infoNum = info.GetRefNum();
        m_infoGen = info.GetRefGen();
    }
    const CPdfObject2 encrypt = trailer.LookupNF("Encrypt");
    if (encrypt.IsRef()) {
        m_encryptNum = encrypt.GetRefNum();
        m_encryptGen = encrypt.GetRefGen();
    }
    m_trailer.GetDict()->SetFetcher(this);
    m_ok = true;
}

bool CPdfXRef::ReadXRef(int64_t offset, int64_t* prev) {
    CPdfStream2* window =
        m_base->MakeSubStream(m_base->GetStart() + offset, false, 0, CPdfObject2());
    CPdfLexer lexer(window);
    CPdfParser2 parser(this, &lexer);
    const CPdfObject2 first = parser.NextObject();
    if (first.IsCmd("xref")) {
        return ReadXRefTable(parser, prev);
    }
    if (!first.IsInt()) {
        throw PdfExcpt(kReadXRef, "Couldn't parse an xref");
    }
    const int num = first.GetInt();
    if (std::find(m_xrefStreamNums.begin(), m_xrefStreamNums.end(), num) ==
        m_xrefStreamNums.end()) {
        m_xrefStreamNums.push_back(num);
    }
    const CPdfObject2 gen = parser.NextObject();
    const CPdfObject2 obj = parser.NextObject();
    if (!gen.IsInt() || !obj.IsCmd("obj")) {
        throw PdfExcpt(kReadXRef, "Couldn't parse an xref stream");
    }
    const CPdfObject2 stream = parser.NextObject();
    if (!stream.IsStream()) {
        throw PdfExcpt(kReadXRef, "Couldn't parse an xref stream");
    }
    return ReadXRefStream(stream, prev);
}

bool CPdfXRef::ReadXRefTable(CPdfParser2& parser, int64_t* prev) {
    // ISO 32000-1 7.5.4. Entries are read as tokens, so the fixed 20-byte
    // layout is not required.
    for (;;) {
        const CPdfObject2 head = parser.NextObject();
        if (head.IsCmd("trailer")) {
            break;
        }
        const CPdfObject2 countValue = parser.NextObject();
        if (!head.IsInt() || !countValue.IsInt()) {
            throw PdfExcpt(kReadTable, "Couldn't parse an xref table");
        }
        const int first = head.GetInt();
        const int count = countValue.GetInt();
        if (!IsValidRange(first, count)) {
            throw PdfExcpt(kReadTable, "Couldn't parse an xref table");
        }
        GrowTo(int64_t{first} + count);
        // Every entry is read before it is stored: a count larger than the
        // entries present ends at the first token that is not one.
        for (int i = 0; i < count; ++i) {
            if (++m_entriesRead > m_limits.entriesRead) {
                throw PdfExcpt(kInit, "PDF file was damaged");
            }
            const CPdfObject2 offset = parser.NextObject();
            const CPdfObject2 gen = parser.NextObject();
            const CPdfObject2 kind = parser.NextObject();
            if (!offset.IsInt() || !gen.IsInt() || !(kind.IsCmd("n") || kind.IsCmd("f"))) {
                throw PdfExcpt(kReadTable, "Couldn't parse an xref table");
            }
            CPdfXRefEntry entry;
            entry.offset = offset.GetInt();
            entry.gen = gen.GetInt();
            entry.type = kind.IsCmd("n") ? kXRefInUse : kXRefFree;
            StoreEntry(first + i, entry);
        }
    }
    const CPdfObject2 trailer = parser.NextObject();
    if (!trailer.IsDict()) {
        throw PdfExcpt(kReadTable, "Trailer dictionary is wrong type");
    }
    TakeTrailer(trailer);
    return TakePrev(*trailer.GetDict(), prev);
}

bool CPdfXRef::ReadXRefStream(const CPdfObject2& stream, int64_t* prev) {
    // ISO 32000-1 7.5.8. Size, W, Index and Prev are taken as stored: the
    // standard requires them to be direct.
    m_hasXRefStream = true;
    CPdfStream2* data = stream.GetStream();
    const CPdfObject2& dictValue = data->GetDict();
    if (!dictValue.IsDict()) {
        throw PdfExcpt(kReadStream, "Size of xref Stream is wrong type");
    }
    const CPdfDictionary2& dict = *dictValue.GetDict();

    const CPdfObject2 size = dict.LookupNF("Size");
    if (!size.IsInt()) {
        throw PdfExcpt(kReadStream, "Size of xref Stream is wrong type");
    }
    if (!IsValidRange(0, size.GetInt())) {
        throw PdfExcpt(kReadStream, "Size of xref Stream is out of range");
    }
    GrowTo(size.GetInt());

    const CPdfObject2 wValue = dict.LookupNF("W");
    if (!wValue.IsArray()) {
        throw PdfExcpt(kReadStream, "W item of xref Stream is wrong type");
    }
    const CPdfArray2& wArray = *wValue.GetArray();
    if (wArray.GetCount() < 3) {
        throw PdfExcpt(kReadStream, "W item of xref Stream is wrong length");
    }
    int w[3];
    for (int i = 0; i < 3; ++i) {
        const CPdfObject2& item = wArray.At(i);
        if (!item.IsInt()) {
            throw PdfExcpt(kReadStream, "W item of xref Stream is wrong type");
        }
        w[i] = item.GetInt();
        if (w[i] < 0 || w[i] > kMaxXRefFieldWidth) {
            throw PdfExcpt(kReadStream, "W item of xref Stream is out of range");
        }
    }
    // An entry of no bytes would let a section of any count pass without
    // reading data.
    if (w[0] + w[1] + w[2] == 0) {
        throw PdfExcpt(kReadStream, "W item of xref Stream is out of range");
    }

    data->Reset();
    const CPdfObject2 index = dict.LookupNF("Index");
    if (index.IsArray()) {
        const CPdfArray2& pairs = *index.GetArray();
        for (int i = 0; i + 1 < pairs.GetCount(); i += 2) {
            const CPdfObject2& first = pairs.At(i);
            const CPdfObject2& count = pairs.At(i + 1);
            if (!first.IsInt() || !count.IsInt()) {
                throw PdfExcpt(kReadStream, "Index item of xref Stream is wrong type");
            }
            if (!IsValidRange(first.GetInt(), count.GetInt())) {
                throw PdfExcpt(kReadStream, "Index item of xref Stream is out of range");
            }
            ReadXRefStreamSection(data, first.GetInt(), count.GetInt(), w);
        }
    } else {
        ReadXRefStreamSection(data, 0, size.GetInt(), w);
    }

    TakeTrailer(dictValue);
    return TakePrev(dict, prev);
}

void CPdfXRef::ReadXRefStreamSection(CPdfStream2* stream, int first, int count, const int w[3]) {
    GrowTo(int64_t{first} + count);
    for (int i = 0; i < count; ++i) {
        if (++m_entriesRead > m_limits.entriesRead) {
            throw PdfExcpt(kInit, "PDF file was damaged");
        }
        // Three big-endian fields; widths are at most 8 bytes, so each fits.
        uint64_t field[3] = {0, 0, 0};
        for (int f = 0; f < 3; ++f) {
            for (int b = 0; b < w[f]; ++b) {
                const int c = stream->GetChar();
                if (c < 0) {
                    throw PdfExcpt(kReadSection,
                                   "Unexpected EOF while reading xref stream section");
                }
                field[f] = (field[f] << 8) | static_cast<uint64_t>(c);
            }
        }
        const uint64_t type = w[0] == 0 ? 1 : field[0];
        if (type > 2) {
            throw PdfExcpt(kReadSection,
                           "Wrong type of xref XRefEntry while reading xref stream section");
        }
        CPdfXRefEntry entry;
        entry.type = static_cast<int>(type);
        if (type == kXRefFree) {
            // The free list is never followed: its values only need to fit.
            entry.offset = static_cast<int>(std::min<uint64_t>(field[1], INT_MAX));
            entry.gen = static_cast<int>(std::min<uint64_t>(field[2], INT_MAX));
        } else {
            const uint64_t limit1 = type == kXRefCompressed ? kMaxObjectNumber : INT_MAX;
            if (field[1] > limit1 || field[2] > INT_MAX) {
                throw PdfExcpt(kReadSection, "Value out of range in xref stream section");
            }
            entry.offset = static_cast<int>(field[1]);
            entry.gen = static_cast<int>(field[2]);
        }
        StoreEntry(first + i, entry);
    }
}

void CPdfXRef::TakeTrailer(const CPdfObject2& dict) {
    // The newest trailer, read first, is the one kept.
    if (!m_trailer.IsDict()) {
        m_trailer = dict;
        m_trailer.GetDict()->SetFetcher(this);
    }
}

bool CPdfXRef::TakePrev(const CPdfDictionary2& dict, int64_t* prev) const {
    const CPdfObject2 value = dict.LookupNF("Prev");
    if (value.IsInt()) {
        *prev = value.GetInt();
        return true;
    }
    if (value.IsRef()) {
        *prev = value.GetRefNum();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Fetching

bool CPdfXRef::ShouldDecrypt(int objNum) const {
    // ISO 32000-1 7.6.1: the encryption dictionary's strings are not
    // encrypted, nor are cross-reference streams (7.5.8.1).
    if (!m_encrypted || objNum == m_encryptNum) {
        return false;
    }
    return std::find(m_xrefStreamNums.begin(), m_xrefStreamNums.end(), objNum) ==
           m_xrefStreamNums.end();
}

CPdfObject2 CPdfXRef::Fetch(int objNum, int genNum) {
    if (objNum < 0 || objNum >= m_count) {
        if (!m_ok) {
            // While the sections are still being read the table is partial.
            return CPdfObject2::MakeNull();
        }
        throw PdfExcpt(kFetch, "Corrupted PDF file");
    }
    if (m_fetching.count(objNum) != 0 ||
        m_fetching.size() >= static_cast<size_t>(kMaxFetchDepth)) {
        return CPdfObject2::MakeNull();  // a reference loop, or a chain too long
    }
    CFetchMark mark(m_fetching, objNum);
    const CPdfXRefEntry entry = GetEntry(objNum);
    if (entry.type == kXRefInUse && entry.gen == genNum) {
        return FetchInUse(objNum, genNum, entry);
    }
    if (entry.type == kXRefCompressed && genNum == 0) {
        return FetchCompressed(objNum, entry);
    }
    return CPdfObject2::MakeNull();
}

CPdfObject2 CPdfXRef::FetchInUse(int objNum, int genNum, const CPdfXRefEntry& entry) {
    if (m_base == nullptr || entry.offset < 0 || entry.offset >= m_base->GetLength()) {
        return CPdfObject2::MakeNull();
    }
    const bool decrypt = ShouldDecrypt(objNum);
    for (int pass = 0; pass < 2; ++pass) {
        CPdfStream2* window =
            m_base->MakeSubStream(m_base->GetStart() + entry.offset, false, 0, CPdfObject2());
        CPdfLexer lexer(window);
        CPdfParser2 parser(this, &lexer);
        const CPdfObject2 num = parser.NextObject();
        const CPdfObject2 gen = parser.NextObject();
        const CPdfObject2 obj = parser.NextObject();
        if (!num.IsInt() || num.GetInt() != objNum || !gen.IsInt() || gen.GetInt() != genNum ||
            !obj.IsCmd("obj")) {
            return CPdfObject2::MakeNull();
        }
        const bool withKey = decrypt && pass == 0;
        CPdfObject2 value =
            withKey ? parser.NextObject(m_crypt.fileKey, m_crypt.algorithm, m_crypt.keyLength,
                                        objNum, genNum)
                    : parser.NextObject();
        // With /EncryptMetadata false the metadata stream is stored in plain
        // text (ISO 32000-1 Table 20): read it again without decryption.
        if (withKey && !m_crypt.encryptMetadata && value.IsStream() &&
            value.GetStream()->GetDict().IsDict() &&
            value.GetStream()->GetDict().GetDict()->Lookup("Type").IsName("Metadata")) {
            continue;
        }
        return NullIfNoValue(std::move(value));
    }
    return CPdfObject2::MakeNull();
}

CPdfObject2 CPdfXRef::FetchCompressed(int objNum, const CPdfXRefEntry& entry) {
    std::shared_ptr<ObjStmReader> reader = GetObjStmReader(entry.offset);
    const int k = entry.gen;
    if (!reader || k < 0 || k >= reader->Count() || reader->nums[static_cast<size_t>(k)] != objNum) {
        return CPdfObject2::MakeNull();
    }
    const auto index = static_cast<size_t>(k);
    if (!reader->parsed[index]) {
        // Members are parsed through an embedded stream: the parser makes no
        // stream values there (ISO 32000-1 7.5.7 forbids streams inside object
        // streams), and nothing parsed borrows the reader's bytes.
        const size_t start = reader->starts[index];
        const auto length = static_cast<int64_t>(reader->End(k) - start);
        CPdfStream2* window = new CPdfMemoryStream(reader->data.data(), static_cast<int64_t>(start),
                                                   length, false, CPdfObject2());
        CPdfLexer lexer(new CPdfEmbedStream(window, true, length, CPdfObject2()));
        CPdfParser2 parser(this, &lexer);
        reader->values[index] = NullIfNoValue(parser.NextObject());
        reader->parsed[index] = true;
    }
    return reader->values[index];
}

std::shared_ptr<CPdfXRef::ObjStmReader> CPdfXRef::GetObjStmReader(int streamNum) {
    for (size_t i = 0; i < m_objStmCache.size(); ++i) {
        if (m_objStmCache[i]->streamNum == streamNum) {
            std::shared_ptr<ObjStmReader> found = m_objStmCache[i];
            const auto at = m_objStmCache.begin() + static_cast<std::ptrdiff_t>(i);
            std::rotate(m_objStmCache.begin(), at, at + 1);
            return found;
        }
    }
    // Built completely before it enters the cache: a nested Fetch while it is
    // built may change the cache but never sees a half-made reader.
    std::shared_ptr<ObjStmReader> reader = BuildObjStmReader(streamNum);
    m_objStmCache.erase(std::remove_if(m_objStmCache.begin(), m_objStmCache.end(),
                                       [streamNum](const std::shared_ptr<ObjStmReader>& r) {
                                           return r->streamNum == streamNum;
                                       }),
                        m_objStmCache.end());
    m_objStmCache.insert(m_objStmCache.begin(), reader);
    // Keep a few readers, within the byte limit for all of them together
    // (the newest always stays).
    int64_t bytes = 0;
    for (size_t i = 0; i < m_objStmCache.size(); ++i) {
        bytes += static_cast<int64_t>(m_objStmCache[i]->data.size());
        if (i > 0 && (i >= kObjStmCacheSlots || bytes > m_limits.objectStreamBytes)) {
            m_objStmCache.resize(i);
            break;
        }
    }
    return reader;
}

std::shared_ptr<CPdfXRef::ObjStmReader> CPdfXRef::BuildObjStmReader(int streamNum) {
    auto reader = std::make_shared<ObjStmReader>();
    reader->streamNum = streamNum;
    // An object stream is itself an ordinary (type 1) object; one listed as
    // compressed would make its members depend on themselves.
    const CPdfXRefEntry entry = GetEntry(streamNum);
    if (streamNum < 0 || streamNum >= m_count || entry.type != kXRefInUse) {
        return reader;
    }
    try {
        const CPdfObject2 object = Fetch(streamNum, entry.gen);
        if (!object.IsStream() || !object.GetStream()->GetDict().IsDict()) {
            return reader;
        }
        const CPdfDictionary2& dict = *object.GetStream()->GetDict().GetDict();
        const CPdfObject2 nValue = dict.Lookup("N");
        if (!nValue.IsInt() || nValue.GetInt() <= 0) {
            return reader;
        }
        const CPdfObject2 firstValue = dict.Lookup("First");
        if (!firstValue.IsInt() || firstValue.GetInt() < 0) {
            return reader;
        }
        const int n = nValue.GetInt();
        const auto first = static_cast<size_t>(firstValue.GetInt());

        // Decode the whole stream, within the limits. From here on a failure
        // is remembered: the work is not repeated for every member.
        if (m_badObjStms.count(streamNum) != 0) {
            return reader;
        }
        m_badObjStms.insert(streamNum);
        CPdfStream2* stream = object.GetStream();
        stream->Reset();
        for (;;) {
            const int c = stream->GetChar();
            if (c < 0) {
                break;
            }
            if (static_cast<int64_t>(reader->data.size()) >= m_limits.objectStreamBytes ||
                m_objStmWork >= m_limits.objectStreamWork) {
                reader->Clear();
                return reader;
            }
            ++m_objStmWork;
            reader->data.push_back(static_cast<unsigned char>(c));
        }
        if (first > reader->data.size()) {
            reader->Clear();
            return reader;
        }

        // The header: N pairs within the first First bytes, grown as read.
        CPdfLexer lexer(new CPdfMemoryStream(reader->data.data(), 0,
                                             static_cast<int64_t>(first), false, CPdfObject2()));
        size_t previous = first;
        for (int k = 0; k < n; ++k) {
            const CPdfObject2 num = lexer.GetObj();
            const CPdfObject2 offset = lexer.GetObj();
            if (!num.IsInt() || !offset.IsInt() || num.GetInt() < 0 ||
                num.GetInt() > kMaxObjectNumber || offset.GetInt() < 0) {
                reader->Clear();
                return reader;
            }
            const size_t start = first + static_cast<size_t>(offset.GetInt());
            if (start > reader->data.size() || start < previous) {
                reader->Clear();
                return reader;
            }
            previous = start;
            reader->nums.push_back(num.GetInt());
            reader->starts.push_back(start);
        }
        reader->values.resize(reader->nums.size());
        reader->parsed.assign(reader->nums.size(), false);
        m_badObjStms.erase(streamNum);
    } catch (const PdfExcpt&) {
        reader->Clear();
    }
    return reader;
}

bool CPdfXRef::GetCompressedObjectBytes(int objNum, const unsigned char** data, size_t* length) {
    if (objNum < 0 || objNum >= m_count) {
        return false;
    }
    const CPdfXRefEntry entry = GetEntry(objNum);
    if (entry.type != kXRefCompressed || m_fetching.count(objNum) != 0) {
        return false;
    }
    std::shared_ptr<ObjStmReader> reader;
    {
        CFetchMark mark(m_fetching, objNum);
        reader = GetObjStmReader(entry.offset);
    }
    const int k = entry.gen;
    if (k < 0 || k >= reader->Count() || reader->nums[static_cast<size_t>(k)] != objNum) {
        return false;
    }
    m_rawObjStm = reader;
    const size_t start = reader->starts[static_cast<size_t>(k)];
    *data = reader->data.data() + start;
    *length = reader->End(k) - start;
    return true;
}
