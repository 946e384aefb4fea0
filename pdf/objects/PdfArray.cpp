// CPdfArray: ownership, rendering and crypt. Parsing lives with the buffer
// parser.
#include <stdexcept>

#include "pdf/objects/PdfObjects.h"

namespace {

const IPdfRenderable& RequireRenderable(const IPdfObject* object) {
    const IPdfRenderable* renderable = AsRenderable(object);
    if (renderable == nullptr) {
        // Only renderable objects are ever stored in containers.
        throw std::logic_error("container holds an object that cannot be rendered");
    }
    return *renderable;
}

}  // namespace

CPdfArray::~CPdfArray() { RemoveAll(); }

IPdfObject* CPdfArray::Clone() const {
    auto copy = std::make_unique<CPdfArray>();
    copy->CopyFrom(*this);
    return copy.release();
}

int64_t CPdfArray::GetMaxRenderingLen() const {
    int64_t sum = 2;
    for (const IPdfObject* item : m_items) {
        const IPdfRenderable* renderable = AsRenderable(item);
        sum = SatAdd(sum, SatAdd(renderable != nullptr ? renderable->GetMaxRenderingLen() : 0, 2));
    }
    return SatMul(2, sum);
}

// "[", then each element preceded by a space, or by a line feed before every
// tenth element to keep lines short, then "]".
void CPdfArray::AppendRendering(std::string& out) const {
    out += '[';
    size_t k = 0;
    for (const IPdfObject* item : m_items) {
        ++k;
        out += (k % 10 == 0) ? '\n' : ' ';
        RequireRenderable(item).AppendRendering(out);
    }
    out += ']';
}

void CPdfArray::Crypt(const unsigned char* key, int keyLength, int algorithm, int objNum,
                      int genNum, int stringMode, bool encrypt) {
    for (IPdfObject* item : m_items) {
        if (IPdfCryptable* cryptable = AsCryptable(item)) {
            cryptable->Crypt(key, keyLength, algorithm, objNum, genNum, stringMode, encrypt);
        }
    }
}

void CPdfArray::Add(const IPdfObject* object) { Append(object->Clone()); }

IPdfObject* CPdfArray::GetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) {
        throw std::out_of_range("CPdfArray::GetAt index out of range");
    }
    return m_items[static_cast<size_t>(index)];
}

int CPdfArray::GetCount() const { return static_cast<int>(m_items.size()); }

void CPdfArray::Append(IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    // Grow first: if that throws, `owned` still frees the object.
    m_items.push_back(nullptr);
    m_items.back() = owned.release();
}

void CPdfArray::SetAt(int index, IPdfObject* object) {
    std::unique_ptr<IPdfObject> owned(object);
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) {
        throw std::out_of_range("CPdfArray::SetAt index out of range");
    }
    IPdfObject*& slot = m_items[static_cast<size_t>(index)];
    if (slot != object) {
        delete slot;
    }
    slot = owned.release();
}

void CPdfArray::CopyFrom(const CPdfArray& other) {
    if (&other == this) {
        return;
    }
    RemoveAll();
    m_items.reserve(other.m_items.size());
    for (const IPdfObject* item : other.m_items) {
        Add(item);
    }
}

void CPdfArray::RemoveAll() {
    for (IPdfObject* item : m_items) {
        delete item;
    }
    m_items.clear();
}
