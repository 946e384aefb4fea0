#include "pdf/objects/PdfExcpt.h"

#include <utility>

PdfExcpt::PdfExcpt(std::string message) : m_location("unknown"), m_message(std::move(message)) {}

PdfExcpt::PdfExcpt(std::string location, std::string message)
    : m_location(std::move(location)), m_message(std::move(message)) {}

PdfExcpt::~PdfExcpt() = default;

std::string PdfExcpt::Describe() const { return m_location + " : " + m_message; }

PdfSmallBfrExcpt::PdfSmallBfrExcpt(std::string location, std::string message, void* data,
                                   int requiredSize)
    : PdfExcpt(std::move(location), std::move(message)), m_data(data),
      m_requiredSize(requiredSize) {}
