// Security handlers (ISO 32000-1 7.6.1) and the standard security handler,
// revisions 2 and 3 and revision 4 with one crypt filter of method V2 or
// AESV2 (7.6.3, Algorithms 2 to 7).
//
// Reading: the handler factory builds a CStandardSecurityHandler from the
// encryption dictionary ("Standard" filter only); Authorize tries the owner
// password, then the user password. Errors raised while reading the
// dictionary are PdfExcpt with location "CStandardSecurityHandler":
// "Weird encryption info" (missing or ill-typed V, R, P, O, U; O or U
// shorter than 32 bytes; a key shorter than 40 bits) and "Unsupported
// version/revision of Standard security handler".
//
// Writing: the free functions at the end compute the /O and /U values and the
// file key of a new encryption dictionary (RC4, revision 2 or 3).
#pragma once

#include <memory>
#include <string>

#include "pdf/objects/Object2.h"

class CPdfFile;

// The passwords handed to Authorize (bytes).
struct CPdfAuthData {
    std::string ownerPassword;
    std::string userPassword;
};

class CSecurityHandler {
public:
    virtual ~CSecurityHandler();
    // A new record holding both passwords (null counts as empty); released
    // with ReleaseAuthData.
    virtual CPdfAuthData* CreateAuthData(const char* ownerPassword, const char* userPassword);
    // The system never prompts: always null.
    virtual CPdfAuthData* AskAuthData();
    virtual void ReleaseAuthData(CPdfAuthData* authData);
    // True when a password was accepted (null record: both passwords empty).
    virtual bool Authorize(const CPdfAuthData* authData) = 0;
    virtual int GetPermissions() const = 0;
    virtual bool IsOwnerAuthorized() const = 0;
    // The file key (GetKeyLength bytes), valid after a successful Authorize.
    virtual const unsigned char* GetFileKey() const = 0;
    virtual int GetKeyLength() const = 0;
    virtual int GetVersion() const = 0;
    virtual int GetAlgorithm() const = 0;
};

// Shortest key accepted: 40 bits (ISO 32000-1 Table 20, /Length).
constexpr int kMinKeyLength = 5;
constexpr int kMaxKeyLength = 16;

class CStandardSecurityHandler : public CSecurityHandler {
public:
    // Reads the encryption dictionary and the first element of the trailer's
    // /ID. `file` is borrowed and may be null. Throws PdfExcpt as above.
    CStandardSecurityHandler(CPdfFile* file, const CPdfDictionary2& encryptDict,
                             const CPdfDictionary2& trailer);
    ~CStandardSecurityHandler() override;

    bool Authorize(const CPdfAuthData* authData) override;
    int GetPermissions() const override { return m_permissions; }
    bool IsOwnerAuthorized() const override { return m_ownerAuthorized; }
    const unsigned char* GetFileKey() const override { return m_fileKey; }
    int GetKeyLength() const override { return m_keyLength; }
    int GetVersion() const override { return m_version; }
    int GetAlgorithm() const override { return m_algorithm; }

    int GetRevision() const { return m_revision; }
    bool GetEncryptMetadata() const { return m_encryptMetadata; }
    bool IsOk() const { return m_ok; }
    CPdfFile* GetFile() const { return m_file; }

private:
    bool TryUserPassword(const std::string& password);

    CPdfFile* m_file;
    int m_permissions = 0;
    bool m_ownerAuthorized = false;
    bool m_ok = false;
    unsigned char m_fileKey[16] = {};
    int m_keyLength = 0;
    int m_version = 0;
    int m_revision = 0;
    int m_algorithm = 0;
    bool m_encryptMetadata = true;
    std::string m_o;  // first 32 bytes of /O
    std::string m_u;  // first 32 bytes of /U
    std::string m_id;
};

// The handler for an encryption dictionary value: a CStandardSecurityHandler
// for /Filter /Standard, null for any other filter (or a value that is not a
// dictionary). May throw as the constructor does.
std::unique_ptr<CSecurityHandler> MakeSecurityHandler(CPdfFile* file,
                                                      const CPdfObject2& encryptDict,
                                                      const CPdfObject2& trailer);

// --- Values of the standard handler (ISO 32000-1 7.6.3.3-7.6.3.4) ----------
// keyLength is in bytes (5-16); revision 2 or 3; id is the first element of
// the document /ID (any length; the writer uses 16 bytes).

// The 32-byte padding string (Algorithm 2, step a).
const unsigned char* PasswordPadding();

// Algorithm 2: the file key for a user password.
std::string ComputeFileKey(const std::string& userPassword, const std::string& o,
                           int permissions, const std::string& id, int revision,
                           int keyLength, bool encryptMetadata);
// Algorithm 3: the 32-byte /O value.
std::string ComputeOwnerValue(const std::string& ownerPassword, const std::string& userPassword,
                              int revision, int keyLength);
// Algorithms 4 and 5: the 32-byte /U value; empty for other revisions.
std::string ComputeUserValue(const std::string& fileKey, int revision, const std::string& id);

// O, U and the file key for writing a new encryption dictionary (RC4,
// EncryptMetadata true). Revision 2 takes keyBits 40 only; revision 3 any
// multiple of 8 from 40 to 128. Other combinations throw PdfExcpt
// ("CStandardSecurityHandler", "Unsupported version/revision of Standard
// security handler").
struct CPdfEncryptValues {
    std::string o;
    std::string u;
    std::string fileKey;
};
CPdfEncryptValues ComputeEncryptValues(const std::string& ownerPassword,
                                       const std::string& userPassword, int permissions,
                                       int revision, int keyBits, const std::string& id);
