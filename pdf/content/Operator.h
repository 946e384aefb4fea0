// One operator of a content stream with the operands written before it
// (ISO 32000-1 7.8.2), and the inline image (ISO 32000-1 8.9.7), which is
// kept as the raw bytes between its "BI" and "EI" keywords.
//
// Every operator takes a serial number from one process-wide counter when it
// is made (parsed or cloned); character records refer to the operator that
// showed them by this number, so serials are unique across all content
// streams of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "pdf/objects/PdfObjects.h"

// The operands of one operator, owned. Nearly every operator takes at most
// six (a curve's "c", a matrix's "cm"), so up to six are held in place and
// only longer lists take a block of their own: a page has thousands of
// operators, and a block per operand list was a good part of parsing it.
class CPdfOperandList {
public:
    static constexpr size_t kInPlace = 6;

    CPdfOperandList() = default;
    ~CPdfOperandList();
    CPdfOperandList(const CPdfOperandList&) = delete;
    CPdfOperandList& operator=(const CPdfOperandList&) = delete;

    size_t size() const { return m_size; }
    // Borrowed; `index` below size().
    IPdfObject* at(size_t index) const { return Data()[index]; }
    // Room for `count` operands in all.
    void reserve(size_t count);
    // Adopts `operand` as the last one.
    void push_back(std::unique_ptr<IPdfObject> operand);
    // Adopts `operand` in place of the one at `index` (below size()), which
    // is deleted.
    void replace(size_t index, std::unique_ptr<IPdfObject> operand);

private:
    IPdfObject* const* Data() const { return m_heap ? m_heap.get() : m_inPlace; }
    IPdfObject** Data() { return m_heap ? m_heap.get() : m_inPlace; }

    IPdfObject* m_inPlace[kInPlace] = {};
    std::unique_ptr<IPdfObject*[]> m_heap;  // once more than kInPlace are wanted
    size_t m_size = 0;
    size_t m_capacity = kInPlace;
};

class CPdfOperator : public IPdfRenderable {
public:
    explicit CPdfOperator(std::string keyword);
    ~CPdfOperator() override;
    CPdfOperator(const CPdfOperator&) = delete;
    CPdfOperator& operator=(const CPdfOperator&) = delete;

    // A deep copy (operands cloned) with a fresh serial number.
    virtual CPdfOperator* Clone() const;

    // The keyword's bytes, e.g. "Tj".
    const std::string& GetKeyword() const { return m_keyword; }
    // Whether the keyword is `name`: compared in place, as every operator of
    // a page is checked against a few keywords in the passes over it.
    template <size_t N> bool IsKeyword(const char (&name)[N]) const {
        return m_keyword.size() == N - 1 && std::memcmp(m_keyword.data(), name, N - 1) == 0;
    }
    int GetSerial() const { return m_serial; }

    int GetOperandCount() const { return static_cast<int>(m_operands.size()); }
    // Borrowed; null when `index` is out of range.
    IPdfObject* GetOperand(int index) const;
    // Adopts `operand` (appended last). Null is ignored.
    void AddOperand(IPdfObject* operand);
    // Room for `count` operands in all, so that adding them allocates once.
    void ReserveOperands(size_t count) { m_operands.reserve(count); }
    // Replaces the operand at `index` (adopted), deleting the old one.
    void SetOperand(int index, IPdfObject* operand);

    // Σ (operand bound + 1) + the keyword's length, at least 5 for it. Throws
    // PdfExcpt("CPdfOperator::GetMaxRenderingLen()", "Non-renderable object in
    // the operator argument list") for an operand that cannot be rendered.
    int64_t GetMaxRenderingLen() const override;
    // Each operand's rendering and one SPACE, then the keyword; no line end.
    // (Render, from IPdfRenderable, hands this out in a malloc'd buffer.)
    // Throws PdfExcpt("CPdfOperator::Render()", ...) for a non-renderable
    // operand.
    void AppendRendering(std::string& out) const override;

protected:
    // Copies the operands of `other` (cloned) into this operator.
    void CopyOperandsFrom(const CPdfOperator& other);

private:
    std::string m_keyword;
    CPdfOperandList m_operands;
    int m_serial;
};

class CInlineImage : public CPdfOperator {
public:
    CInlineImage();
    ~CInlineImage() override;

    CPdfOperator* Clone() const override;

    // Every byte between "BI" and "EI" as found: the image dictionary, "ID",
    // the white space and the samples. Null when there are none.
    const unsigned char* GetRawData() const { return m_raw.get(); }
    int GetRawLength() const { return m_rawLength; }
    // Copies `length` bytes; throws PdfExcpt "Out of memory" beyond INT_MAX.
    void SetRawData(const unsigned char* data, size_t length);

    // "BI", the raw data, "EI".
    int64_t GetMaxRenderingLen() const override;
    void AppendRendering(std::string& out) const override;

private:
    CHeapBytes m_raw;
    int m_rawLength = 0;
};

// The next value of the process-wide serial counter (from 0; wraps to 0 after
// INT_MAX instead of overflowing).
int NextOperatorSerial();
