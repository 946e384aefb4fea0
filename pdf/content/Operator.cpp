#include "pdf/content/Operator.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr const char* kBoundLocation = "CPdfOperator::GetMaxRenderingLen()";
constexpr const char* kRenderLocation = "CPdfOperator::Render()";
constexpr const char* kNonRenderable = "Non-renderable object in the operator argument list";

// Bytes the rendering budget reserves for a keyword; the keywords of the
// operator table have at most three.
constexpr int64_t kKeywordBudget = 5;

std::atomic<unsigned> g_serialCounter{0};

// The rendering side of an operand: the kinds content is made of are found
// by their type code, anything else by a cross-cast.
const IPdfRenderable* OperandRendering(const IPdfObject* operand) {
    if (operand == nullptr) {
        return nullptr;
    }
    switch (operand->GetType()) {
    case kPdfTypeNumeric:
        return static_cast<const CPdfNumeric*>(operand);
    case kPdfTypeString:
        return static_cast<const CPdfString*>(operand);
    case kPdfTypeName:
        return static_cast<const CPdfName*>(operand);
    case kPdfTypeArray:
        return static_cast<const CPdfArray*>(operand);
    case kPdfTypeDictionary:
        return static_cast<const CPdfDictionary*>(operand);
    default:
        return AsRenderable(operand);
    }
}

}  // namespace

int NextOperatorSerial() {
    // Unsigned arithmetic wraps without undefined behaviour; the serial stays
    // in the int range.
    return static_cast<int>(g_serialCounter.fetch_add(1, std::memory_order_relaxed) &
                            static_cast<unsigned>(INT_MAX));
}

// ---------------------------------------------------------- CPdfOperandList

CPdfOperandList::~CPdfOperandList() {
    IPdfObject** data = Data();
    for (size_t i = 0; i < m_size; ++i) {
        delete data[i];
    }
}

void CPdfOperandList::reserve(size_t count) {
    if (count <= m_capacity) {
        return;
    }
    std::unique_ptr<IPdfObject*[]> grown(new IPdfObject*[count]);
    std::copy(Data(), Data() + m_size, grown.get());
    m_heap = std::move(grown);
    m_capacity = count;
}

void CPdfOperandList::push_back(std::unique_ptr<IPdfObject> operand) {
    if (m_size == m_capacity) {
        reserve(2 * m_capacity);
    }
    Data()[m_size++] = operand.release();
}

void CPdfOperandList::replace(size_t index, std::unique_ptr<IPdfObject> operand) {
    IPdfObject*& slot = Data()[index];
    delete slot;
    slot = operand.release();
}

// ------------------------------------------------------------- CPdfOperator

CPdfOperator::CPdfOperator(std::string keyword)
    : m_keyword(std::move(keyword)), m_serial(NextOperatorSerial()) {}

CPdfOperator::~CPdfOperator() = default;

CPdfOperator* CPdfOperator::Clone() const {
    auto copy = std::make_unique<CPdfOperator>(m_keyword);
    copy->CopyOperandsFrom(*this);
    return copy.release();
}

void CPdfOperator::CopyOperandsFrom(const CPdfOperator& other) {
    m_operands.reserve(m_operands.size() + other.m_operands.size());
    for (size_t i = 0; i < other.m_operands.size(); ++i) {
        m_operands.push_back(std::unique_ptr<IPdfObject>(other.m_operands.at(i)->Clone()));
    }
}

IPdfObject* CPdfOperator::GetOperand(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_operands.size()) {
        return nullptr;
    }
    return m_operands.at(static_cast<size_t>(index));
}

void CPdfOperator::AddOperand(IPdfObject* operand) {
    if (operand == nullptr) {
        return;
    }
    std::unique_ptr<IPdfObject> owned(operand);
    m_operands.push_back(std::move(owned));
}

void CPdfOperator::SetOperand(int index, IPdfObject* operand) {
    std::unique_ptr<IPdfObject> owned(operand);
    if (index < 0 || static_cast<size_t>(index) >= m_operands.size() || operand == nullptr) {
        return;
    }
    m_operands.replace(static_cast<size_t>(index), std::move(owned));
}

int64_t CPdfOperator::GetMaxRenderingLen() const {
    int64_t sum = 0;
    for (size_t i = 0; i < m_operands.size(); ++i) {
        const IPdfRenderable* renderable = OperandRendering(m_operands.at(i));
        if (renderable == nullptr) {
            throw PdfExcpt(kBoundLocation, kNonRenderable);
        }
        sum = SatAdd(sum, SatAdd(renderable->GetMaxRenderingLen(), 1));
    }
    // Unknown keywords may be longer than the reserved five bytes.
    return SatAdd(sum, std::max(kKeywordBudget, static_cast<int64_t>(m_keyword.size())));
}

void CPdfOperator::AppendRendering(std::string& out) const {
    for (size_t i = 0; i < m_operands.size(); ++i) {
        const IPdfRenderable* renderable = OperandRendering(m_operands.at(i));
        if (renderable == nullptr) {
            throw PdfExcpt(kRenderLocation, kNonRenderable);
        }
        renderable->AppendRendering(out);
        out += ' ';
    }
    out += m_keyword;
}

// ------------------------------------------------------------- CInlineImage

CInlineImage::CInlineImage() : CPdfOperator("BI") {}

CInlineImage::~CInlineImage() = default;

CPdfOperator* CInlineImage::Clone() const {
    auto copy = std::make_unique<CInlineImage>();
    copy->SetRawData(m_raw.get(), static_cast<size_t>(m_rawLength));
    return copy.release();
}

void CInlineImage::SetRawData(const unsigned char* data, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) {
        throw PdfExcpt("CInlineImage::SetRawData()", "Out of memory");
    }
    if (data == nullptr || length == 0) {
        m_raw.reset();
        m_rawLength = 0;
        return;
    }
    CHeapBytes copy(static_cast<unsigned char*>(std::malloc(length)));
    if (!copy) {
        throw std::bad_alloc();
    }
    std::memcpy(copy.get(), data, length);
    m_raw = std::move(copy);
    m_rawLength = static_cast<int>(length);
}

int64_t CInlineImage::GetMaxRenderingLen() const { return static_cast<int64_t>(m_rawLength) + 4; }

void CInlineImage::AppendRendering(std::string& out) const {
    out += "BI";
    if (m_raw) {
        out.append(reinterpret_cast<const char*>(m_raw.get()), static_cast<size_t>(m_rawLength));
    }
    out += "EI";
}
