// Values of the stream parser (the lexer and CPdfParser2).
//
// A CPdfObject2 is a small tagged value. Copies are deep for arrays,
// dictionaries and string objects; a stream value holds one reference of its
// CPdfStream2 (copies take another reference). Arrays and dictionaries
// remember the IPdfFetcher (the cross-reference reader) they belong to, so
// their lookups can resolve references.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPdfString;
class CPdfStream2;
class CPdfArray2;
class CPdfDictionary2;
class CPdfObject2;

enum EPdfObject2Kind {
    kObj2Bool = 0,
    kObj2Int = 1,
    kObj2Real = 2,
    kObj2String = 3,        // literal string: every byte read
    kObj2StringObject = 4,  // a CPdfString in hex-digit form
    kObj2Name = 5,
    kObj2Null = 6,
    kObj2Array = 7,
    kObj2Dict = 8,
    kObj2Stream = 9,
    kObj2Ref = 10,
    kObj2Cmd = 11,  // keyword, also "[", "]", "<<", ">>"
    kObj2Error = 12,
    kObj2EOF = 13,
    kObj2None = 14,
};

// Resolves references: implemented by the cross-reference reader.
class IPdfFetcher {
public:
    // The object's value, or the null value when it is missing. May throw
    // PdfExcpt ("Corrupted PDF file" for numbers outside the table).
    virtual CPdfObject2 Fetch(int objNum, int genNum) = 0;
    virtual ~IPdfFetcher() = default;
};

class CPdfObject2 {
public:
    CPdfObject2();  // none
    CPdfObject2(const CPdfObject2& other);
    CPdfObject2(CPdfObject2&& other) noexcept;
    CPdfObject2& operator=(const CPdfObject2& other);
    CPdfObject2& operator=(CPdfObject2&& other) noexcept;
    ~CPdfObject2();

    static CPdfObject2 MakeBool(bool value);
    static CPdfObject2 MakeInt(int value);
    static CPdfObject2 MakeReal(double value);
    static CPdfObject2 MakeString(std::string bytes);
    // Adopts `hexForm`, a CPdfString in hex-digit form.
    static CPdfObject2 MakeStringObject(CPdfString* hexForm);
    static CPdfObject2 MakeName(std::string name);
    static CPdfObject2 MakeNull();
    static CPdfObject2 MakeArray(std::unique_ptr<CPdfArray2> array);
    static CPdfObject2 MakeDict(std::unique_ptr<CPdfDictionary2> dict);
    // Takes over the caller's reference to `stream`.
    static CPdfObject2 MakeStream(CPdfStream2* stream);
    static CPdfObject2 MakeRef(int objNum, int genNum);
    static CPdfObject2 MakeCmd(std::string keyword);
    static CPdfObject2 MakeError();
    static CPdfObject2 MakeEOF();

    EPdfObject2Kind GetKind() const { return m_kind; }
    bool IsBool() const { return m_kind == kObj2Bool; }
    bool IsInt() const { return m_kind == kObj2Int; }
    bool IsReal() const { return m_kind == kObj2Real; }
    bool IsNum() const { return m_kind == kObj2Int || m_kind == kObj2Real; }
    // A literal string or a string object.
    bool IsString() const { return m_kind == kObj2String || m_kind == kObj2StringObject; }
    bool IsName() const { return m_kind == kObj2Name; }
    bool IsName(const char* name) const { return m_kind == kObj2Name && m_text == name; }
    bool IsNull() const { return m_kind == kObj2Null; }
    bool IsArray() const { return m_kind == kObj2Array; }
    bool IsDict() const { return m_kind == kObj2Dict; }
    bool IsStream() const { return m_kind == kObj2Stream; }
    bool IsRef() const { return m_kind == kObj2Ref; }
    bool IsCmd() const { return m_kind == kObj2Cmd; }
    bool IsCmd(const char* keyword) const { return m_kind == kObj2Cmd && m_text == keyword; }
    bool IsError() const { return m_kind == kObj2Error; }
    bool IsEOF() const { return m_kind == kObj2EOF; }
    bool IsNone() const { return m_kind == kObj2None; }

    bool GetBool() const { return m_bool; }
    int GetInt() const { return m_int; }
    double GetReal() const { return m_real; }
    // Integer or real as a double.
    double GetNum() const;
    // String value as bytes: a literal's bytes, a string object's digits decoded.
    std::string GetStringBytes() const;
    // Literal bytes, name bytes or keyword text.
    const std::string& GetText() const { return m_text; }
    // Borrowed payloads; null for other kinds.
    CPdfString* GetStringObject() const { return m_stringObject.get(); }
    CPdfArray2* GetArray() const { return m_array.get(); }
    CPdfDictionary2* GetDict() const { return m_dict.get(); }
    CPdfStream2* GetStream() const { return m_stream; }
    int GetRefNum() const { return m_int; }
    int GetRefGen() const { return m_gen; }

private:
    void Release();
    void CopyFrom(const CPdfObject2& other);

    EPdfObject2Kind m_kind = kObj2None;
    bool m_bool = false;
    int m_int = 0;  // integer, or object number of a reference
    int m_gen = 0;
    double m_real = 0.0;
    std::string m_text;
    std::unique_ptr<CPdfString> m_stringObject;
    std::unique_ptr<CPdfArray2> m_array;
    std::unique_ptr<CPdfDictionary2> m_dict;
    CPdfStream2* m_stream = nullptr;
};

class CPdfArray2 {
public:
    explicit CPdfArray2(IPdfFetcher* fetcher) : m_fetcher(fetcher) {}
    void Add(CPdfObject2 value) { m_items.push_back(std::move(value)); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Element copied with references resolved through the fetcher (null value
    // out of range or without a fetcher for a reference).
    CPdfObject2 Get(int index) const;
    // Element copied as stored (a reference stays a reference).
    CPdfObject2 GetNF(int index) const;
    const CPdfObject2& At(int index) const { return m_items.at(static_cast<size_t>(index)); }
    IPdfFetcher* GetFetcher() const { return m_fetcher; }
    void SetFetcher(IPdfFetcher* fetcher) { m_fetcher = fetcher; }

private:
    IPdfFetcher* m_fetcher;
    std::vector<CPdfObject2> m_items;
};

class CPdfDictionary2 {
public:
    explicit CPdfDictionary2(IPdfFetcher* fetcher) : m_fetcher(fetcher) {}
    // Appends in reading order; lookups find the first entry of a key.
    void Add(std::string key, CPdfObject2 value);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::string& KeyAt(int index) const { return m_entries.at(static_cast<size_t>(index)).first; }
    const CPdfObject2& ValueAt(int index) const {
        return m_entries.at(static_cast<size_t>(index)).second;
    }
    bool Has(const std::string& key) const;
    // Value copied with a reference resolved (null value when absent).
    CPdfObject2 Lookup(const std::string& key) const;
    // Value copied as stored (null value when absent).
    CPdfObject2 LookupNF(const std::string& key) const;
    IPdfFetcher* GetFetcher() const { return m_fetcher; }
    void SetFetcher(IPdfFetcher* fetcher) { m_fetcher = fetcher; }

private:
    IPdfFetcher* m_fetcher;
    std::vector<std::pair<std::string, CPdfObject2>> m_entries;
};
