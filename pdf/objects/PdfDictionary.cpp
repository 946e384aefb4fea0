// CPdfDictionary and CPdfDictionaryEntry: ownership, rendering and crypt.
// Parsing lives with the buffer parser.
#include <algorithm>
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

namespace {

bool KeyBelow(const std::pair<std::string, IPdfObject*>& entry, std::string_view key) {
    return std::string_view(entry.first) < key;
}

}  // namespace

CPdfDictionary::~CPdfDictionary() { RemoveAll(); }

IPdfObject* CPdfDictionary::Clone() const {
    auto copy = std::make_unique<CPdfDictionary>();
    copy->CopyFrom(*this);
    return copy.release();
}

int64_t CPdfDictionary::GetMaxRenderingLen() const {
    int64_t sum = 8;
    for (const auto& entry : m_entries) {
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
    for (const auto& entry : m_entries) {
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
    for (auto& entry : m_entries) {
        if (IPdfCryptable* cryptable = AsCryptable(entry.second)) {
            cryptable->Crypt(key, keyLength, algorithm, objNum, genNum, stringMode, encrypt);
        }
    }
}

CPdfDictionaryEntry* CPdfDictionary::GetEntry(int position) const {
    if (position < 0 || static_cast<size_t>(position) >= m_entries.size()) {
        return nullptr;
    }
    const auto& entry = m_entries[static_cast<size_t>(position)];
    return new CPdfDictionaryEntry(entry.first, entry.second, false);
}

int CPdfDictionary::GetCount() const { return static_cast<int>(m_entries.size()); }

CPdfDictionary::Entries::iterator CPdfDictionary::LowerBound(std::string_view key) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBelow);
}

CPdfDictionary::Entries::const_iterator CPdfDictionary::LowerBound(std::string_view key) const {
    return std::lower_bound(m_entries.begin(), m_entries.end(), key, KeyBelow);
}

IPdfObject* CPdfDictionary::Get(std::string_view key) const {
    const auto it = LowerBound(key);
    return it != m_entries.end() && it->first == key ? it->second : nullptr;
}

// A null object removes the key: the dictionary never holds null values.
void CPdfDictionary::Set(const std::string& key, IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    if (object == nullptr) {
        Remove(key);
        return;
    }
    const auto it = LowerBound(key);
    if (it != m_entries.end() && it->first == key) {
        if (it->second != object) {
            delete it->second;
        }
        it->second = owned.release();
        return;
    }
    // Insert first: if that throws, `owned` still frees the object.
    m_entries.emplace(it, key, nullptr)->second = owned.release();
}

void CPdfDictionary::SetCopy(const std::string& key, const IPdfObject* object) {
    Set(key, object != nullptr ? object->Clone() : nullptr);
}

void CPdfDictionary::AddNew(const std::string& key, IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    if (object == nullptr) {
        return;
    }
    const auto it = LowerBound(key);
    if (it != m_entries.end() && it->first == key) {
        return;
    }
    m_entries.emplace(it, key, nullptr)->second = owned.release();
}

void CPdfDictionary::AddNewAll(NewEntries entries) {
    m_entries.reserve(m_entries.size() + entries.size());
    for (auto& entry : entries) {
        if (entry.second != nullptr) {
            m_entries.emplace_back(std::move(entry.first), entry.second.release());
        }
    }
    // Entries already present come first, so they keep their values.
    SettleParsedEntries();
}

void CPdfDictionary::Remove(const std::string& key) {
    const auto it = LowerBound(key);
    if (it != m_entries.end() && it->first == key) {
        IPdfObject* value = it->second;
        m_entries.erase(it);
        delete value;
    }
}

void CPdfDictionary::RemoveAll() {
    for (auto& entry : m_entries) {
        delete entry.second;
    }
    m_entries.clear();
}

// Inserts clones of the other's entries; keys already present keep their value.
void CPdfDictionary::CopyFrom(const CPdfDictionary& other) {
    if (&other == this) {
        return;
    }
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    for (const auto& entry : other.m_entries) {
        AddNew(entry.first, entry.second->Clone());
    }
}

void CPdfDictionary::Swap(CPdfDictionary& other) noexcept { m_entries.swap(other.m_entries); }

void CPdfDictionary::SettleParsedEntries() {
    // Stable: of a repeated key the first value in the file comes first and
    // stays; the others go.
    std::stable_sort(
        m_entries.begin(), m_entries.end(),
        [](const std::pair<std::string, IPdfObject*>& a,
           const std::pair<std::string, IPdfObject*>& b) { return a.first < b.first; });
    auto kept = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (kept != m_entries.begin() && std::prev(kept)->first == it->first) {
            delete it->second;
            it->second = nullptr;
            continue;
        }
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    m_entries.erase(kept, m_entries.end());
    // Parsing grew the vector by doubling; a dictionary lives long.
    if (m_entries.capacity() - m_entries.size() > m_entries.size() / 4 + 1) {
        m_entries.shrink_to_fit();
    }
}
