// Cross-reference reader: maps object numbers to places in the file and
// fetches objects (ISO 32000-1 7.5.4 cross-reference tables, 7.5.5 trailer,
// 7.5.6 incremental updates, 7.5.7 object streams, 7.5.8 cross-reference
// streams).
//
// Init reads the section at startxref and every older section along the
// /Prev chain. A newer section, read first, wins over older ones for an
// object present in several. Offsets count from the "%" of the header
// (the base stream's start). Every number taken from the file (offsets,
// counts, /Size, /W, /Index, /N, /First) is range-checked before it is used;
// the entry table only grows as entries are actually read.
//
// Fetch resolves an object number to a stream-parser value: missing or
// inconsistent objects come back as the null value (never an error), a
// number outside the table raises "Corrupted PDF file". Fetch is re-entrant
// (a stream /Length or an object stream is fetched from inside a Fetch); a
// fetch of an object already being fetched further up the call chain yields
// null instead of recursing.
//
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/objects/Object2.h"

class CPdfParser2;
class CPdfStream2;

enum EPdfXRefEntryType {
    kXRefFree = 0,
    kXRefInUse = 1,
    kXRefCompressed = 2,
};

// One entry of the table. Type 1: offset is the byte offset from the header,
// gen the generation. Type 2: offset is the number of the object stream, gen
// the index within it. An unset entry is offset -1, type 0.
struct CPdfXRefEntry {
    int offset = -1;
    int gen = 0;
    int type = kXRefFree;
};

// Largest object number a file may use (ISO 32000-1 C.2: 8 388 607).
constexpr int kMaxObjectNumber = 8388607;
// Largest decoded object stream. Object streams hold only dictionaries,
// arrays and other small objects (ISO 32000-1 7.5.7 forbids streams in them),
// kilobytes to a few megabytes in practice; the cap bounds the memory and
// the time a decompression bomb costs, on a 32-bit address space too. It is
// also the most the cached readers hold together.
constexpr int64_t kMaxObjectStreamBytes = 64 * 1024 * 1024;
// Most bytes decoded from object streams over the reader's life: readers
// evicted from the cache and built again count each time.
constexpr int64_t kMaxObjectStreamWork = 16 * kMaxObjectStreamBytes;
// Most sections read along the /Prev chain (a repeated offset ends it earlier).
constexpr int kMaxXRefSections = 1024;
// Most entries parsed over all sections together (twice the number space):
// overlapping sections cannot make the reading quadratic.
constexpr int64_t kMaxXRefEntriesRead = int64_t{2} * (kMaxObjectNumber + 1);
// Deepest chain of nested fetches (a stream /Length or an object stream is
// fetched from inside a fetch); deeper fetches yield null.
constexpr int kMaxFetchDepth = 32;
// Object-stream readers kept at once (within kMaxObjectStreamBytes).
constexpr size_t kObjStmCacheSlots = 16;
// Largest width of one field of a cross-reference stream entry (/W).
constexpr int kMaxXRefFieldWidth = 8;

// Decryption parameters handed over by CPdfFile after authorisation.
struct CPdfEncryptionParams {
    int permissions = 0xfffc;      // /P
    bool ownerAuthorized = false;  // the owner password was accepted
    unsigned char fileKey[16] = {};
    int keyLength = 0;  // bytes, 5-16
    int version = 0;    // /V after the crypt-filter mapping (1 or 2)
    int revision = 0;   // /R after the crypt-filter mapping (2 or 3)
    int algorithm = 0;  // kCryptRC4 or kCryptAES
    // /EncryptMetadata: when false, streams of /Type /Metadata are stored in
    // plain text and must not be decrypted (ISO 32000-1 7.6.3.1, Table 21).
    bool encryptMetadata = true;
};

class CPdfXRef : public IPdfFetcher {
public:
    CPdfXRef();
    ~CPdfXRef() override;
    CPdfXRef(const CPdfXRef&) = delete;
    CPdfXRef& operator=(const CPdfXRef&) = delete;

    // Reads every section. `base` (borrowed; must outlive this reader) is the
    // memory stream over the file bytes whose start is the header's "%".
    // Throws PdfExcpt ("PDF file was damaged", "Couldn't parse an xref", ...);
    // IsOk tells whether initialisation completed.
    void Init(CPdfStream2* base);
    bool IsOk() const { return m_ok; }

    CPdfObject2 Fetch(int objNum, int genNum) override;

    // The newest trailer (a dictionary value whose lookups resolve through
    // this reader; the none value before Init).
    const CPdfObject2& GetTrailer() const { return m_trailer; }
    // Trailer references; false when the entry is absent or not a reference.
    bool GetRootRef(int* objNum, int* genNum) const;
    bool GetInfoRef(int* objNum, int* genNum) const;
    bool GetEncryptRef(int* objNum, int* genNum) const;

    // Number of entries: object numbers 0 to count - 1 may be fetched.
    // Numbers never given an entry read as unset (offset -1, type 0).
    int GetEntryCount() const { return m_count; }
    // The entry of `objNum` (an unset entry outside the table).
    CPdfXRefEntry GetEntry(int objNum) const;
    int GetEntryOffset(int objNum) const { return GetEntry(objNum).offset; }
    int GetEntryGen(int objNum) const { return GetEntry(objNum).gen; }
    int GetEntryType(int objNum) const { return GetEntry(objNum).type; }

    int64_t GetStartXRef() const { return m_startXRef; }
    bool HasXRefStream() const { return m_hasXRefStream; }
    // Object numbers of the cross-reference streams met along the chain.
    const std::vector<int>& GetXRefStreamNums() const { return m_xrefStreamNums; }

    void SetEncryption(const CPdfEncryptionParams& params);
    const CPdfEncryptionParams& GetEncryption() const { return m_crypt; }
    bool IsEncrypted() const { return m_encrypted; }

    // The bytes of compressed object `objNum` (type 2 entry) inside its
    // decoded object stream: from First + offset[k] to the next member's
    // offset (the last to the end of the data). The pointer is borrowed and
    // stays valid until the next call of this function or the reader's end.
    // False when the entry is not compressed, its object stream cannot be
    // read, or the stream does not list `objNum` at the entry's index.
    bool GetCompressedObjectBytes(int objNum, const unsigned char** data, size_t* length);

    // Offset (from the header) where the object's text "n g obj" starts, for
    // an in-use entry; -1 otherwise.
    int64_t GetObjectOffset(int objNum) const;

    // The memory and work limits (the defaults above); tests lower them to
    // show the behaviour at the limit without gigabytes of input.
    struct Limits {
        int64_t objectStreamBytes = kMaxObjectStreamBytes;
        int64_t objectStreamWork = kMaxObjectStreamWork;
        int64_t entriesRead = kMaxXRefEntriesRead;
    };
    void SetLimits(const Limits& limits) { m_limits = limits; }

private:
    struct ObjStmReader;  // one decoded object stream: members, offsets, values

    // Reads one section at `offset`; sets *prev and returns true when it names
    // an older section.
    bool ReadXRef(int64_t offset, int64_t* prev);
    bool ReadXRefTable(CPdfParser2& parser, int64_t* prev);
    bool ReadXRefStream(const CPdfObject2& stream, int64_t* prev);
    void ReadXRefStreamSection(CPdfStream2* stream, int first, int count, const int w[3]);
    bool TakePrev(const CPdfDictionary2& dict, int64_t* prev) const;
    void TakeTrailer(const CPdfObject2& dict);
    // Grows the logical table to `count` entries (bounded by the number limit).
    void GrowTo(int64_t count);
    // Stores `entry` for `objNum` unless a newer section already set it.
    void StoreEntry(int objNum, const CPdfXRefEntry& entry);
    bool IsUnset(int objNum) const;
    int64_t FindStartXRef();

    CPdfObject2 FetchInUse(int objNum, int genNum, const CPdfXRefEntry& entry);
    CPdfObject2 FetchCompressed(int objNum, const CPdfXRefEntry& entry);
    std::shared_ptr<ObjStmReader> GetObjStmReader(int streamNum);
    std::shared_ptr<ObjStmReader> BuildObjStmReader(int streamNum);
    bool ShouldDecrypt(int objNum) const;

    CPdfStream2* m_base = nullptr;  // borrowed
    int64_t m_startXRef = 0;

    // Entries 0 .. m_dense.size() - 1 in a vector, higher numbers in a map;
    // the vector only grows while it stays within twice the entries stored,
    // so a sparse table of huge numbers costs memory per entry read.
    std::vector<CPdfXRefEntry> m_dense;
    std::unordered_map<int, CPdfXRefEntry> m_sparse;
    size_t m_stored = 0;
    int m_count = 0;
    int64_t m_entriesRead = 0;  // over all sections (kMaxXRefEntriesRead)

    CPdfObject2 m_trailer;
    int m_rootNum = -1, m_rootGen = 0;
    int m_infoNum = -1, m_infoGen = 0;
    int m_encryptNum = -1, m_encryptGen = 0;

    bool m_ok = false;
    bool m_encrypted = false;
    bool m_hasXRefStream = false;
    std::vector<int> m_xrefStreamNums;
    CPdfEncryptionParams m_crypt;

    // The most recently used object-stream readers, newest first. A reader in
    // use by an outer Fetch stays alive through its shared_ptr when a nested
    // Fetch evicts it from the cache.
    std::vector<std::shared_ptr<ObjStmReader>> m_objStmCache;
    std::shared_ptr<ObjStmReader> m_rawObjStm;  // keeps the bytes last handed out
    // Object streams that failed after decoding: never decoded again.
    std::unordered_set<int> m_badObjStms;
    int64_t m_objStmWork = 0;  // bytes decoded so far (kMaxObjectStreamWork)
    Limits m_limits;
    // Objects being fetched further up the call chain.
    std::unordered_set<int> m_fetching;
};
