// The engine's one exception type.
//
// A PdfExcpt carries a location (the raising operation, spelled like
// "CPdfXRef::ReadXRefTable" or "CPdfStream::Inflate()") and a fixed English
// message. It is thrown by value and caught by reference. PdfSmallBfrExcpt is
// thrown by operations that write into a caller-supplied buffer that is too
// small; the caller allocates the reported size and calls again.
#pragma once

#include <string>

class PdfExcpt {
public:
    // Location "unknown".
    explicit PdfExcpt(std::string message);
    PdfExcpt(std::string location, std::string message);
    virtual ~PdfExcpt();

    const std::string& GetLocation() const { return m_location; }
    const std::string& GetMessage() const { return m_message; }
    // "location : message", the form the workflow logs and the tools print.
    std::string Describe() const;

private:
    std::string m_location;
    std::string m_message;
};

class PdfSmallBfrExcpt : public PdfExcpt {
public:
    PdfSmallBfrExcpt(std::string location, std::string message, void* data, int requiredSize);

    void* GetData() const { return m_data; }
    int GetRequiredSize() const { return m_requiredSize; }

private:
    void* m_data;
    int m_requiredSize;
};
