// Values of the stream parser: copying, releasing and the container lookups.
#include "pdf/objects/Object2.h"

#include "pdf/file/Stream2.h"
#include "pdf/objects/PdfObjects.h"

CPdfObject2::CPdfObject2() = default;

CPdfObject2::CPdfObject2(const CPdfObject2& other) { CopyFrom(other); }

CPdfObject2::CPdfObject2(CPdfObject2&& other) noexcept
    : m_kind(other.m_kind), m_bool(other.m_bool), m_int(other.m_int), m_gen(other.m_gen),
      m_real(other.m_real), m_text(std::move(other.m_text)),
      m_stringObject(std::move(other.m_stringObject)), m_array(std::move(other.m_array)),
      m_dict(std::move(other.m_dict)), m_stream(other.m_stream) {
    // The moved-from value keeps nothing it could release twice.
    other.m_stream = nullptr;
    other.m_kind = kObj2None;
}

CPdfObject2& CPdfObject2::operator=(const CPdfObject2& other) {
    if (this != &other) {
        // Copy first so that a throwing copy leaves this value intact, and so
        // that assigning a value that lives inside this one stays safe.
        CPdfObject2 copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CPdfObject2& CPdfObject2::operator=(CPdfObject2&& other) noexcept {
    if (this != &other) {
        // `other` may be owned by one of our containers: detach it before
        // releasing what we hold.
        CPdfStream2* stream = other.m_stream;
        other.m_stream = nullptr;
        std::unique_ptr<CPdfString> stringObject = std::move(other.m_stringObject);
        std::unique_ptr<CPdfArray2> array = std::move(other.m_array);
        std::unique_ptr<CPdfDictionary2> dict = std::move(other.m_dict);
        std::string text = std::move(other.m_text);
        EPdfObject2Kind kind = other.m_kind;
        bool b = other.m_bool;
        int i = other.m_int;
        int gen = other.m_gen;
        double real = other.m_real;
        other.m_kind = kObj2None;

        Release();
        m_kind = kind;
        m_bool = b;
        m_int = i;
        m_gen = gen;
        m_real = real;
        m_text = std::move(text);
        m_stringObject = std::move(stringObject);
        m_array = std::move(array);
        m_dict = std::move(dict);
        m_stream = stream;
    }
    return *this;
}

CPdfObject2::~CPdfObject2() { Release(); }

void CPdfObject2::Release() {
    if (m_stream != nullptr) {
        CPdfStream2* stream = m_stream;
        m_stream = nullptr;
        stream->DecRef();
    }
    m_stringObject.reset();
    m_array.reset();
    m_dict.reset();
    m_text.clear();
    m_kind = kObj2None;
    m_bool = false;
    m_int = 0;
    m_gen = 0;
    m_real = 0.0;
}

void CPdfObject2::CopyFrom(const CPdfObject2& other) {
    m_kind = other.m_kind;
    m_bool = other.m_bool;
    m_int = other.m_int;
    m_gen = other.m_gen;
    m_real = other.m_real;
    m_text = other.m_text;
    if (other.m_stringObject) {
        m_stringObject.reset(new CPdfString(*other.m_stringObject));
    }
    if (other.m_array) {
        m_array.reset(new CPdfArray2(*other.m_array));
    }
    if (other.m_dict) {
        m_dict.reset(new CPdfDictionary2(*other.m_dict));
    }
    if (other.m_stream != nullptr) {
        other.m_stream->IncRef();
        m_stream = other.m_stream;
    }
}

CPdfObject2 CPdfObject2::MakeBool(bool value) {
    CPdfObject2 o;
    o.m_kind = kObj2Bool;
    o.m_bool = value;
    return o;
}

CPdfObject2 CPdfObject2::MakeInt(int value) {
    CPdfObject2 o;
    o.m_kind = kObj2Int;
    o.m_int = value;
    return o;
}

CPdfObject2 CPdfObject2::MakeReal(double value) {
    CPdfObject2 o;
    o.m_kind = kObj2Real;
    o.m_real = value;
    return o;
}

CPdfObject2 CPdfObject2::MakeString(std::string bytes) {
    CPdfObject2 o;
    o.m_kind = kObj2String;
    o.m_text = std::move(bytes);
    return o;
}

CPdfObject2 CPdfObject2::MakeStringObject(CPdfString* hexForm) {
    CPdfObject2 o;
    o.m_kind = kObj2StringObject;
    o.m_stringObject.reset(hexForm);
    return o;
}

CPdfObject2 CPdfObject2::MakeName(std::string name) {
    CPdfObject2 o;
    o.m_kind = kObj2Name;
    o.m_text = std::move(name);
    return o;
}

CPdfObject2 CPdfObject2::MakeNull() {
    CPdfObject2 o;
    o.m_kind = kObj2Null;
    return o;
}

CPdfObject2 CPdfObject2::MakeArray(std::unique_ptr<CPdfArray2> array) {
    CPdfObject2 o;
    o.m_kind = kObj2Array;
    o.m_array = std::move(array);
    return o;
}

CPdfObject2 CPdfObject2::MakeDict(std::unique_ptr<CPdfDictionary2> dict) {
    CPdfObject2 o;
    o.m_kind = kObj2Dict;
    o.m_dict = std::move(dict);
    return o;
}

CPdfObject2 CPdfObject2::MakeStream(CPdfStream2* stream) {
    CPdfObject2 o;
    o.m_kind = kObj2Stream;
    o.m_stream = stream;
    return o;
}

CPdfObject2 CPdfObject2::MakeRef(int objNum, int genNum) {
    CPdfObject2 o;
    o.m_kind = kObj2Ref;
    o.m_int = objNum;
    o.m_gen = genNum;
    return o;
}

CPdfObject2 CPdfObject2::MakeCmd(std::string keyword) {
    CPdfObject2 o;
    o.m_kind = kObj2Cmd;
    o.m_text = std::move(keyword);
    return o;
}

CPdfObject2 CPdfObject2::MakeError() {
    CPdfObject2 o;
    o.m_kind = kObj2Error;
    return o;
}

CPdfObject2 CPdfObject2::MakeEOF() {
    CPdfObject2 o;
    o.m_kind = kObj2EOF;
    return o;
}

double CPdfObject2::GetNum() const {
    if (m_kind == kObj2Int) {
        return static_cast<double>(m_int);
    }
    if (m_kind == kObj2Real) {
        return m_real;
    }
    return 0.0;
}

std::string CPdfObject2::GetStringBytes() const {
    if (m_kind == kObj2String) {
        return m_text;
    }
    if (m_kind == kObj2StringObject && m_stringObject) {
        return m_stringObject->GetBytes();
    }
    return std::string();
}

namespace {

// One level of resolution: a reference becomes the fetched value, or the null
// value when there is nobody to ask. The fetched value is not resolved again
// (an object that is itself "n g R" stays a reference).
CPdfObject2 Resolve(const CPdfObject2& value, IPdfFetcher* fetcher) {
    if (!value.IsRef()) {
        return value;
    }
    if (fetcher == nullptr) {
        return CPdfObject2::MakeNull();
    }
    return fetcher->Fetch(value.GetRefNum(), value.GetRefGen());
}

}  // namespace

CPdfObject2 CPdfArray2::Get(int index) const {
    if (index < 0 || index >= GetCount()) {
        return CPdfObject2::MakeNull();
    }
    return Resolve(m_items[static_cast<size_t>(index)], m_fetcher);
}

CPdfObject2 CPdfArray2::GetNF(int index) const {
    if (index < 0 || index >= GetCount()) {
        return CPdfObject2::MakeNull();
    }
    return m_items[static_cast<size_t>(index)];
}

void CPdfDictionary2::Add(std::string key, CPdfObject2 value) {
    m_entries.emplace_back(std::move(key), std::move(value));
}

bool CPdfDictionary2::Has(const std::string& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return true;
        }
    }
    return false;
}

CPdfObject2 CPdfDictionary2::Lookup(const std::string& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return Resolve(entry.second, m_fetcher);
        }
    }
    return CPdfObject2::MakeNull();
}

CPdfObject2 CPdfDictionary2::LookupNF(const std::string& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return CPdfObject2::MakeNull();
}
