// CPdfDictionary and CPdfDictionaryEntry: ownership, rendering and crypt.
// Parsing lives with the buffer parser.
#include <iterator>
#include <stdexcept>

#include "pdf/objects/PdfObjects.h"

// ------------------------------------------------------ CPdfDictionaryEntry

CPdfDictionaryEntry::CPdfDictionaryEntry(const std::string& key, IPdfObject* value, bool ownsValue)
    : m_key(nullptr), m_value(value), m_ownsValue(ownsValue) {
    try {
        m_key = new CPdfName(key);
    } catch (...) {
        if (ownsValue) {
            delete value;
        }
        throw;
    }
}

CPdfDictionaryEntry::~CPdfDictionaryEntry() {
    delete m_key;
    if (m_ownsValue) {
        delete m_value;
    }
}

IPdfObject* CPdfDictionaryEntry::Clone() const {
    IPdfObject* value = m_value != nullptr ? m_value->Clone() : nullptr;
    return new CPdfDictionaryEntry(m_key->GetBytes(), value, true);
}

// ----------------------------------------------------------- CPdfDictionary

CPdfDictionary::~CPdfDictionary() { RemoveAll(); }

IPdfObject* CPdfDictionary::Clone() const {
    auto copy = std::make_unique<CPdfDictionary>();
    copy->CopyFrom(*this);
    return copy.release();
}

int64_t CPdfDictionary::GetMaxRenderingLen() const {
    int64_t sum = 8;
    for (const auto& entry : m_map) {
        // Keys are written as names, escapes included.
        const int64_t keyBound = SatAdd(SatMul(3, static_cast<int64_t>(entry.first.size())), 1);
        const IPdfRenderable* renderable = AsRenderable(entry.second);
        const int64_t valueBound = renderable != nullptr ? renderable->GetMaxRenderingLen() : 0;
        sum = SatAdd(sum, SatAdd(SatAdd(keyBound, valueBound), 2));
    }
    return SatMul(2, sum);
}

// Entries are written in key order, not in the order of the source file.
void CPdfDictionary::AppendRendering(std::string& out) const {
    out += "<<\r\n";
    for (const auto& entry : m_map) {
        CPdfName(entry.first).AppendRendering(out);
        out += ' ';
        const IPdfRenderable* renderable = AsRenderable(entry.second);
        if (renderable == nullptr) {
            throw std::logic_error("dictionary holds an object that cannot be rendered");
        }
        renderable->AppendRendering(out);
        out += "\r\n";
    }
    out += ">>";
}

void CPdfDictionary::Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum,
                           int genNum, int stringMode, bool encrypt) {
    for (auto& entry : m_map) {
        if (IPdfCryptable* cryptable = AsCryptable(entry.second)) {
            cryptable->Crypt(key, keyLength, algorithm, objNum, genNum, stringMode, encrypt);
        }
    }
}

CPdfDictionaryEntry* CPdfDictionary::GetEntry(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= m_map.size()) {
        return nullptr;
    }
    auto it = std::next(m_map.begin(), position);
    return new CPdfDictionaryEntry(it->first, it->second, false);
}

int CPdfDictionary::GetCount() const { return static_cast<int>(m_map.size()); }

IPdfObject* CPdfDictionary::Get(const std::string& key) const {
    auto it = m_map.find(key);
    return it != m_map.end() ? it->second : nullptr;
}

// A null object removes the key: the map never holds null values.
void CPdfDictionary::Set(const std::string& key, IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    if (object == nullptr) {
        Remove(key);
        return;
    }
    auto it = m_map.find(key);
    if (it != m_map.end()) {
        if (it->second != object) {
            delete it->second;
        }
        it->second = owned.release();
        return;
    }
    // Insert first: if that throws, `owned` still frees the object.
    m_map.emplace(key, nullptr).first->second = owned.release();
}

void CPdfDictionary::SetCopy(const std::string& key, const IPdfObject* object) {
    Set(key, object != nullptr ? object->Clone() : nullptr);
}

void CPdfDictionary::AddNew(const std::string& key, IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    if (object == nullptr || m_map.count(key) != 0) {
        return;
    }
    m_map.emplace(key, nullptr).first->second = owned.release();
}

void CPdfDictionary::Remove(const std::string& key) {
    auto it = m_map.find(key);
    if (it != m_map.end()) {
        IPdfObject* value = it->second;
        m_map.erase(it);
        delete value;
    }
}

void CPdfDictionary::RemoveAll() {
    for (auto& entry : m_map) {
        delete entry.second;
    }
    m_map.clear();
}

// Inserts clones of the other's entries; keys already present keep their value.
void CPdfDictionary::CopyFrom(const CPdfDictionary& other) {
    if (&other == this) {
        return;
    }
    for (const auto& entry : other.m_map) {
        AddNew(entry.first, entry.second->Clone());
    }
}

void CPdfDictionary::Swap(CPdfDictionary& other) noexcept { m_map.swap(other.m_map); }
