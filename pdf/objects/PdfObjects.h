// The PDF object family: one class per PDF object kind.
//
// Ownership: containers own their children. CPdfArray::Add and
// CPdfDictionary::SetCopy store clones (the caller keeps its argument);
// CPdfArray::Append, CPdfDictionary::Set and CPdfDictionary::AddNew adopt the
// pointer they are given. Every ParseFromBuf reads one object from `buf`
// (`available` bytes), reports the bytes it consumed and returns a new object
// owned by the caller, or throws PdfExcpt with its own location; a partly
// built object is freed before the exception leaves.
//
// Objects are used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/objects/PdfExcpt.h"
#include "pdf/objects/PdfObject.h"

class CPdfNull : public IPdfObject, public IPdfRenderable {
public:
    EPdfObjectType GetType() const override { return kPdfTypeNull; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override { return 4; }
    void AppendRendering(std::string& out) const override;

    static CPdfNull* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);
};

class CPdfBoolean : public IPdfObject, public IPdfRenderable {
public:
    explicit CPdfBoolean(bool value = true) : m_value(value) {}
    EPdfObjectType GetType() const override { return kPdfTypeBoolean; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override { return m_value ? 4 : 5; }
    void AppendRendering(std::string& out) const override;

    bool GetValue() const { return m_value; }
    void SetValue(bool value) { m_value = value; }

    static CPdfBoolean* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);

private:
    bool m_value;
};

class CPdfNumeric final : public IPdfObject, public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeNumeric;
    CPdfNumeric() = default;
    explicit CPdfNumeric(int value) { SetInt(value); }
    static CPdfNumeric* CreateReal(double value);

    EPdfObjectType GetType() const override { return kPdfTypeNumeric; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;

    void SetInt(int value);
    // Non-finite values are clamped to the largest finite double of their sign.
    void SetReal(double value);
    int GetInt() const { return m_int; }
    double GetReal() const { return m_real; }
    bool IsInteger() const { return m_isInteger; }
    // The real value when non-zero, otherwise the integer value.
    double GetNumber() const;

    static CPdfNumeric* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);

private:
    int m_int = 0;
    double m_real = 0.0;
    bool m_isInteger = true;
};

class CPdfIndirectRef : public IPdfObject, public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeIndirectRef;

    CPdfIndirectRef(int objNum = 0, int genNum = 0);
    EPdfObjectType GetType() const override { return kPdfTypeIndirectRef; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;

    int GetObjNum() const { return m_objNum; }
    int GetGenNum() const { return m_genNum; }
    void Set(int objNum, int genNum);

    // Strict mode throws; tentative mode never throws and returns null when the
    // bytes are not a reference.
    static CPdfIndirectRef* ParseFromBuf(const unsigned char* buf, size_t available,
                                         size_t& consumed, bool tentative = false);

private:
    // Plain integers, rendered as integer numerics: a document holds one
    // reference per link, kid and resource, so their size counts.
    int m_objNum;
    int m_genNum;
};

class CPdfName final : public IPdfObject, public IPdfString, public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeName;
    CPdfName() = default;
    explicit CPdfName(std::string bytes) : m_name(std::move(bytes)) {}
    EPdfObjectType GetType() const override { return kPdfTypeName; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;
    const char* GetString() override { return m_name.c_str(); }
    int GetLength() const override { return static_cast<int>(m_name.size()); }
    void Clear() override { m_name.clear(); }

    // The name's bytes without "/" and with # escapes resolved.
    const std::string& GetBytes() const { return m_name; }
    void SetBytes(std::string bytes) { m_name = std::move(bytes); }

    static CPdfName* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);

private:
    std::string m_name;
};

class CPdfString final : public IPdfObject,
                         public IPdfCryptable,
                         public IPdfString,
                         public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeString;
    CPdfString();
    // Byte form.
    CPdfString(const unsigned char* data, int length);
    explicit CPdfString(const std::string& bytes);
    // Hex-digit form: `digits` are the hex digits as read, two per byte.
    static CPdfString* CreateHexForm(const std::string& digits);
    CPdfString(const CPdfString& other);
    CPdfString& operator=(const CPdfString& other);
    ~CPdfString() override;

    EPdfObjectType GetType() const override { return kPdfTypeString; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;
    void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum, int genNum,
               int stringMode, bool encrypt) override;
    // Byte form longer than two bytes starting FE FF or FF FE: every non-zero
    // byte from the third on; otherwise the stored bytes (hex form: digits).
    const char* GetString() override;
    int GetLength() const override { return m_length; }
    void Clear() override;

    bool IsByteForm() const { return m_byteForm; }
    // The stored form: bytes, or hex digit characters.
    const unsigned char* GetData() const { return m_data; }
    // The string's value as bytes: hex-digit form is decoded first.
    std::string GetBytes() const;
    void SetBytes(const std::string& bytes);
    void ConvertToByteForm();
    void ConvertToHexForm();

    // Replaces occurrences of `search` by `replacement` (hex form is converted to
    // bytes first). position >= 1: only an occurrence starting exactly there;
    // position 0: every occurrence, left to right, resuming after the inserted
    // bytes. Returns whether anything was replaced.
    bool ReplaceBytes(const std::string& search, const std::string& replacement, int position);

    static CPdfString* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);

private:
    void Assign(const unsigned char* data, size_t length, bool byteForm);

    bool m_byteForm = true;
    unsigned char* m_data = nullptr;
    int m_length = 0;
    char* m_text = nullptr;
};

// "%02x" per byte (width 2) or "%04x" per byte (width 4).
std::string BytesToHex(const std::string& bytes, int width = 2);
// The same digits appended to `out`.
void AppendHex(std::string& out, const unsigned char* bytes, size_t length, int width = 2);
// Pairs of hex digits (either case) to bytes; an odd final digit counts as if
// followed by "0"; white space is skipped. Width 4 uses the last two digits of
// each group of four. Non-hex characters are skipped.
std::string HexToBytes(const std::string& digits, int width = 2);

class CPdfArray final : public IPdfObject, public IPdfCryptable, public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeArray;
    CPdfArray() = default;
    CPdfArray(const CPdfArray&) = delete;
    CPdfArray& operator=(const CPdfArray&) = delete;
    ~CPdfArray() override;

    EPdfObjectType GetType() const override { return kPdfTypeArray; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;
    void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum, int genNum,
               int stringMode, bool encrypt) override;

    // Appends a clone of `object`.
    virtual void Add(const IPdfObject* object);
    // Borrowed; index must be below the count.
    virtual IPdfObject* GetAt(int index) const;
    virtual int GetCount() const;

    // Appends `object` itself (adopted).
    void Append(IPdfObject* object);
    // Replaces the element at `index` (adopted), deleting the old one.
    void SetAt(int index, IPdfObject* object);
    void CopyFrom(const CPdfArray& other);
    void RemoveAll();

    static CPdfArray* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);

private:
    std::vector<IPdfObject*> m_items;
};

class CPdfDictionaryEntry : public IPdfObject {
public:
    // Borrowing entry (as handed out by CPdfDictionary::GetEntry).
    CPdfDictionaryEntry(const std::string& key, IPdfObject* value, bool ownsValue);
    CPdfDictionaryEntry(const CPdfDictionaryEntry&) = delete;
    CPdfDictionaryEntry& operator=(const CPdfDictionaryEntry&) = delete;
    ~CPdfDictionaryEntry() override;

    EPdfObjectType GetType() const override { return kPdfTypeDictionaryEntry; }
    // The clone owns a clone of the value.
    IPdfObject* Clone() const override;

    CPdfName* GetKey() const { return m_key; }
    IPdfObject* GetValue() const { return m_value; }

private:
    CPdfName* m_key;
    IPdfObject* m_value;
    bool m_ownsValue;
};

class CPdfDictionary final : public IPdfObject, public IPdfCryptable, public IPdfRenderable {
public:
    static constexpr EPdfObjectType kKind = kPdfTypeDictionary;
    CPdfDictionary() = default;
    CPdfDictionary(const CPdfDictionary&) = delete;
    CPdfDictionary& operator=(const CPdfDictionary&) = delete;
    ~CPdfDictionary() override;

    EPdfObjectType GetType() const override { return kPdfTypeDictionary; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;
    void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum, int genNum,
               int stringMode, bool encrypt) override;

    // A new entry borrowing the value at `position` in key order; null at or
    // beyond the count. The caller deletes the entry (the value stays).
    virtual CPdfDictionaryEntry* GetEntry(int position) const;
    virtual int GetCount() const;

    // Borrowed value or null.
    IPdfObject* Get(std::string_view key) const;
    // Adopts `object`, replacing and deleting any old value.
    void Set(const std::string& key, IPdfObject* object);
    // Stores a clone of `object` the same way.
    void SetCopy(const std::string& key, const IPdfObject* object);
    // Adopts `object` when the key is absent; otherwise deletes `object` (the
    // first value of a repeated key wins). Null does nothing.
    void AddNew(const std::string& key, IPdfObject* object);
    // AddNew of each entry in order, at once: a long list is sorted in one
    // go instead of entry by entry.
    using NewEntries = std::vector<std::pair<std::string, std::unique_ptr<IPdfObject>>>;
    void AddNewAll(NewEntries entries);
    // Removes the entry and deletes its value.
    void Remove(const std::string& key);
    void RemoveAll();
    // Inserts clones of the other's entries; keys already present keep their value.
    void CopyFrom(const CPdfDictionary& other);
    // Exchanges the entries of the two dictionaries.
    void Swap(CPdfDictionary& other) noexcept;

    // The entries in key order.
    using Entries = std::vector<std::pair<std::string, IPdfObject*>>;
    const Entries& GetMap() const { return m_entries; }

    static CPdfDictionary* ParseFromBuf(const unsigned char* buf, size_t available,
                                        size_t& consumed);

private:
    // The first entry whose key is not below `key`.
    Entries::iterator LowerBound(std::string_view key);
    Entries::const_iterator LowerBound(std::string_view key) const;
    // After parsing appended the entries in file order: sorts them by key,
    // keeping the first value of a repeated key.
    void SettleParsedEntries();

    // Sorted by key: std::string orders keys by unsigned byte value, shorter
    // prefix first. A sorted vector instead of a tree: a document holds
    // hundreds of thousands of entries, most in small dictionaries.
    Entries m_entries;
};

class CPdfStream : public IPdfObject, public IPdfCryptable, public IPdfRenderable {
public:
    CPdfStream() = default;
    CPdfStream(const CPdfStream&) = delete;
    CPdfStream& operator=(const CPdfStream&) = delete;
    ~CPdfStream() override;

    EPdfObjectType GetType() const override { return kPdfTypeStream; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;
    void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum, int genNum,
               int stringMode, bool encrypt) override;

    CPdfDictionary& GetDictionary() { return m_dict; }
    const CPdfDictionary& GetDictionary() const { return m_dict; }
    // The data; a stream held packed (below) is decoded into memory first.
    const unsigned char* GetData() const;
    int GetDataLength() const { return m_packing == kPlain ? m_length : m_plainLength; }
    // Frees the old data, adopts `data` (malloc'd; may be null when length is
    // 0) and sets /Length to a direct integer equal to `length`.
    void SetData(unsigned char* data, int length);
    void SetData(unsigned char* data, int length, bool decoded);
    // Copies `length` bytes into a new buffer and stores them via SetData.
    void SetDataCopy(const unsigned char* data, size_t length);

    bool IsDecoded() const { return m_decoded; }
    void SetDecoded(bool decoded) { m_decoded = decoded; }
    bool GetRecompress() const { return m_recompress; }
    void SetRecompress(bool recompress) { m_recompress = recompress; }

    // Stream filters (first layer): decode through /Filter, compress with
    // Flate, decode ASCII85. Locations "CPdfStream::Inflate()",
    // "CPdfStream::Deflate()", "CPdfStream::Decode85()".
    void Inflate();
    void Deflate();
    void Decode85(const unsigned char* data, int length);

    // Packed data. A stream may hold its data in a smaller form than it
    // shows: it behaves in every way as if it held the data itself (the
    // dictionary, IsDecoded, GetDataLength, rendering and crypt see that
    // data; GetData decodes it into memory), while only the packed form is
    // kept until the data is needed.
    //
    // Inflate, with the stream's decoded data left packed in its stored
    // form: the dictionary, flags and length become what Inflate makes
    // them, and the stored data stays with the filters it needs. Errors and
    // partial results are those of Inflate (it runs in place then). When
    // the data was decoded and `decoded` is given, it receives a copy.
    void InflateDeferred(std::vector<unsigned char>* decoded = nullptr);
    // SetData(data, length, true) of `length` bytes given by their Deflate
    // form (`deflated`, what DeflateBytes makes of them): kept packed in
    // it, and Deflate takes it as it is.
    void SetDeflatedData(CHeapBytes deflated, int deflatedLength, int length);
    // Copies the GetDataLength() bytes of data into `destination` without
    // keeping packed data decoded.
    void CopyData(unsigned char* destination) const;
    bool IsPacked() const { return m_packing != kPlain; }

    // `buf` starts at the stream's dictionary.
    static CPdfStream* ParseFromBuf(const unsigned char* buf, size_t available, size_t& consumed);
    // The same over an indirect object's body (a malloc'd buffer) whose
    // dictionary starts at `offset`: the stream takes the body over as its
    // data and `body` becomes null. On failure the body is left as it was.
    static CPdfStream* ParseFromBody(unsigned char*& body, size_t offset, size_t available,
                                     size_t& consumed);

private:
    // Where the data lies in the buffer a stream is parsed from.
    struct CDataSpan {
        size_t start = 0;
        size_t length = 0;
    };
    // The stream's dictionary, and where its data lies, without the data.
    static CPdfStream* ParseParts(const unsigned char* buf, size_t available, size_t& consumed,
                                  CDataSpan& span);

    enum EPacking : unsigned char {
        kPlain,     // m_data is the data
        kStored,    // m_data is the data as stored, m_packFilters its filters
        kDeflated,  // m_data is the Deflate form of the data
    };
    // The packed data decoded; the stream is not changed.
    CHeapBytes Unpacked(int& length) const;
    // Decodes packed data in place (the data object only: the dictionary
    // already describes it).
    void Unpack() const;
    void DropPacking() const;

    CPdfDictionary m_dict;
    mutable unsigned char* m_data = nullptr;
    mutable int m_length = 0;
    bool m_decoded = false;
    bool m_recompress = true;
    mutable EPacking m_packing = kPlain;
    mutable int m_plainLength = 0;  // of packed data, decoded
    // The filter entries of packed data (kStored: those of the dictionary
    // before Inflate removed them; kDeflated: /FlateDecode).
    mutable std::unique_ptr<CPdfDictionary> m_packFilters;
    std::vector<unsigned char> m_scratch;  // ASCII85 output
};

// The deflated form (zlib, level 9) of `length` bytes, exactly as
// CPdfStream::Deflate makes it. Throws PdfExcpt for empty data or a zlib
// failure.
void DeflateBytes(const unsigned char* data, int length, CHeapBytes& out, int& outLength);

class CPdfIndirect : public IPdfObject, public IPdfCryptable, public IPdfRenderable {
public:
    CPdfIndirect(int objNum, int genNum);
    CPdfIndirect(const CPdfIndirect&) = delete;
    CPdfIndirect& operator=(const CPdfIndirect&) = delete;
    ~CPdfIndirect() override;

    EPdfObjectType GetType() const override { return kPdfTypeIndirect; }
    IPdfObject* Clone() const override;
    int64_t GetMaxRenderingLen() const override;
    // Throws PdfExcpt "Error: NULL in indirect object" when the direct object is
    // missing or not renderable and there is no unparsed body.
    void AppendRendering(std::string& out) const override;
    void Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum, int genNum,
               int stringMode, bool encrypt) override;

    int GetObjNum() const { return m_objNum; }
    int GetGenNum() const { return m_genNum; }
    void SetObjNum(int objNum) { m_objNum = objNum; }
    void SetGenNum(int genNum) { m_genNum = genNum; }
    // Borrowed; null while the body is unparsed.
    IPdfObject* GetDirect() const { return m_direct; }
    // Adopts `object`, deleting the old direct object and any unparsed body.
    void SetDirect(IPdfObject* object);
    const unsigned char* GetBody() const { return m_body; }
    size_t GetBodyLength() const { return m_bodyLength; }

    // Parses the stored body into the direct object and frees the body.
    void InternalParse();
    // The opposite: renders the direct object into the stored body and
    // deletes it, so that the object holds only its bytes, as if it had just
    // been read from them (the writer copies them as they are; the next use
    // parses them again). Streams, and objects without a renderable direct
    // object, stay as they are. Returns whether the object was repacked.
    bool Repack();
    // Repack with the rendering already at hand: deletes the direct object
    // and adopts `body` (from malloc), which the caller knows to read back
    // as that object.
    void ReturnToBody(CHeapBytes body, size_t length);
    bool IsStream() const;
    bool IsDictionary() const;

    // Stores the bytes between the first "obj" and the last "endobj" unparsed.
    static CPdfIndirect* ParseFromBuf(int objNum, int genNum, const unsigned char* buf,
                                      size_t available, size_t& consumed);

private:
    // Rendered as integer numerics (plain integers keep every stored object
    // small).
    int m_objNum;
    int m_genNum;
    IPdfObject* m_direct = nullptr;
    unsigned char* m_body = nullptr;
    size_t m_bodyLength = 0;
};

// Guards one level of nesting in any parser: throws PdfExcpt(location,
// "Objects nested too deeply") beyond kMaxNesting levels on this thread.
class CNestingGuard {
public:
    explicit CNestingGuard(const char* location);
    ~CNestingGuard();
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;
};

// The object as `T` when it is of T's kind, else null: for the kinds no class
// derives from (those with a kKind), the answer dynamic_cast gives, from the
// type code instead of a walk through the classes' several bases. Every
// operand of every page's content goes through one of these.
template <class T> const T* AsKind(const IPdfObject* object) {
    return object != nullptr && object->GetType() == T::kKind ? static_cast<const T*>(object)
                                                              : nullptr;
}
template <class T> T* AsKind(IPdfObject* object) {
    return object != nullptr && object->GetType() == T::kKind ? static_cast<T*>(object) : nullptr;
}
