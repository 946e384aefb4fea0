#include "pdf/file/SecurityHandler.h"

#include <algorithm>
#include <cstring>

#include "pdf/file/Crypto.h"
#include "pdf/objects/PdfExcpt.h"
#include "pdf/objects/PdfObject.h"

namespace {

constexpr const char* kLocation = "CStandardSecurityHandler";
// /O and /U of revisions 2 to 4 are 32 bytes (ISO 32000-1 Table 21).
constexpr size_t kHashLength = 32;
// Revision 3 and later: extra MD5 rounds and RC4 passes (Algorithms 2, 3, 5).
constexpr int kMd5Rounds = 50;
constexpr int kRc4Passes = 20;

// ISO 32000-1 7.6.3.3, Algorithm 2 step a.
constexpr unsigned char kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string Bytes(const unsigned char* data, size_t length) {
    return std::string(reinterpret_cast<const char*>(data), length);
}

const unsigned char* Data(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The password cut or padded to 32 bytes.
std::string Pad(const std::string& password) {
    std::string padded = password.substr(0, kHashLength);
    padded.append(reinterpret_cast<const char*>(kPadding), kHashLength - padded.size());
    return padded;
}

std::string Md5(const std::string& data) {
    unsigned char digest[16];
    CMd5::Digest(Data(data), data.size(), digest);
    return Bytes(digest, sizeof digest);
}

std::string Rc4(const std::string& key, const std::string& data) {
    std::string out = data;
    CRc4 rc4(Data(key), key.size());
    rc4.Transform(reinterpret_cast<unsigned char*>(&out[0]), out.size());
    return out;
}

std::string XorKey(const std::string& key, int value) {
    std::string out = key;
    for (char& c : out) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ static_cast<unsigned>(value));
    }
    return out;
}

// Revision 3: passes with the key XORed with `from`, stepping to `to`
// (Algorithm 3 step f encrypts 1..19 after the plain key; decryption runs
// 19..0).
std::string Rc4Passes(const std::string& key, std::string data, int from, int to) {
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
        data = Rc4(XorKey(key, i), data);
        if (i == to) {
            break;
        }
    }
    return data;
}

// Algorithm 3 steps a-d: the RC4 key derived from the owner password.
std::string OwnerKey(const std::string& ownerPassword, int revision, int keyLength) {
    std::string digest = Md5(Pad(ownerPassword));
    if (revision >= 3) {
        for (int i = 0; i < kMd5Rounds; ++i) {
            digest = Md5(digest);
        }
    }
    return digest.substr(0, static_cast<size_t>(keyLength));
}

}  // namespace

const unsigned char* PasswordPadding() { return kPadding; }

// ---------------------------------------------------------------------------
// CSecurityHandler

CSecurityHandler::~CSecurityHandler() = default;

CPdfAuthData* CSecurityHandler::CreateAuthData(const char* ownerPassword,
                                               const char* userPassword) {
    auto* data = new CPdfAuthData;
    data->ownerPassword = ownerPassword != nullptr ? ownerPassword : "";
    data->userPassword = userPassword != nullptr ? userPassword : "";
    return data;
}

CPdfAuthData* CSecurityHandler::AskAuthData() { return nullptr; }

void CSecurityHandler::ReleaseAuthData(CPdfAuthData* authData) { delete authData; }

// ---------------------------------------------------------------------------
// Values of the standard handler

std::string ComputeFileKey(const std::string& userPassword, const std::string& o,
                           int permissions, const std::string& id, int revision, int keyLength,
                           bool encryptMetadata) {
    const auto n = static_cast<size_t>(std::max(0, std::min(keyLength, kMaxKeyLength)));
    std::string input = Pad(userPassword);
    input += o.substr(0, kHashLength);
    const auto p = static_cast<uint32_t>(permissions);
    for (int shift = 0; shift < 32; shift += 8) {
        input.push_back(static_cast<char>((p >> shift) & 0xFFu));
    }
    input += id;
    if (!encryptMetadata) {
        input.append(4, static_cast<char>(0xFF));
    }
    std::string digest = Md5(input);
    if (revision >= 3) {
        for (int i = 0; i < kMd5Rounds; ++i) {
            digest = Md5(digest.substr(0, n));
        }
    }
    return digest.substr(0, n);
}

std::string ComputeOwnerValue(const std::string& ownerPassword, const std::string& userPassword,
                              int revision, int keyLength) {
    const std::string key = OwnerKey(ownerPassword, revision, keyLength);
    std::string value = Rc4(key, Pad(userPassword));
    if (revision >= 3) {
        value = Rc4Passes(key, value, 1, kRc4Passes - 1);
    }
    return value;
}

std::string ComputeUserValue(const std::string& fileKey, int revision, const std::string& id) {
    if (revision == 2) {
        return Rc4(fileKey, Bytes(kPadding, kHashLength));
    }
    if (revision == 3) {
        std::string value = Rc4(fileKey, Md5(Bytes(kPadding, kHashLength) + id));
        value = Rc4Passes(fileKey, value, 1, kRc4Passes - 1);
        // Algorithm 5 step f: 16 bytes of arbitrary padding.
        value.append(16, '\x01');
        return value;
    }
    return std::string();
}

CPdfEncryptValues ComputeEncryptValues(const std::string& ownerPassword,
                                       const std::string& userPassword, int permissions,
                                       int revision, int keyBits, const std::string& id) {
    // Revision 2 only has 40-bit keys; revision 3 takes 40 to 128 bits in
    // steps of 8 (ISO 32000-1 Table 20, /Length).
    const bool bitsOk = keyBits >= 40 && keyBits <= 128 && keyBits % 8 == 0;
    if (!bitsOk || (revision != 2 && revision != 3) || (revision == 2 && keyBits != 40)) {
        throw PdfExcpt(kLocation, "Unsupported version/revision of Standard security handler");
    }
    const int keyLength = keyBits / 8;
    CPdfEncryptValues values;
    values.o = ComputeOwnerValue(ownerPassword, userPassword, revision, keyLength);
    values.fileKey =
        ComputeFileKey(userPassword, values.o, permissions, id, revision, keyLength, true);
    values.u = ComputeUserValue(values.fileKey, revision, id);
    return values;
}

// ---------------------------------------------------------------------------
// CStandardSecurityHandler

CStandardSecurityHandler::CStandardSecurityHandler(CPdfFile* file,
                                                   const CPdfDictionary2& encryptDict,
                                                   const CPdfDictionary2& trailer)
    : m_file(file) {
    const CPdfObject2 v = encryptDict.Lookup("V");
    const CPdfObject2 r = encryptDict.Lookup("R");
    const CPdfObject2 length = encryptDict.Lookup("Length");
    const CPdfObject2 o = encryptDict.Lookup("O");
    const CPdfObject2 u = encryptDict.Lookup("U");
    const CPdfObject2 p = encryptDict.Lookup("P");
    if (!v.IsInt() || !r.IsInt() || !p.IsInt() || !o.IsString() || !u.IsString()) {
        throw PdfExcpt(kLocation, "Weird encryption info");
    }
    m_version = v.GetInt();
    m_revision = r.GetInt();
    m_permissions = p.GetInt();

    int keyLength = 5;
    if (m_revision != 2 && length.IsInt()) {
        keyLength = length.GetInt() / 8;
    }

    if (m_version == 4 && m_revision == 4) {
        // ISO 32000-1 7.6.5: one crypt filter for streams and strings alike.
        const CPdfObject2 cf = encryptDict.Lookup("CF");
        const CPdfObject2 stmF = encryptDict.Lookup("StmF");
        const CPdfObject2 strF = encryptDict.Lookup("StrF");
        if (cf.IsDict() && stmF.IsName() && strF.IsName() && stmF.GetText() == strF.GetText()) {
            const CPdfObject2 filter = cf.GetDict()->Lookup(stmF.GetText());
            if (filter.IsDict()) {
                const CPdfObject2 method = filter.GetDict()->Lookup("CFM");
                const bool v2 = method.IsName("V2");
                const bool aes = method.IsName("AESV2");
                if (v2 || aes) {
                    m_version = 2;
                    m_revision = 3;
                    m_algorithm = aes ? kCryptAES : kCryptRC4;
                    // The crypt filter's Length is in bytes here; one given in
                    // bits is caught by the cap below.
                    const CPdfObject2 filterLength = filter.GetDict()->Lookup("Length");
                    if (filterLength.IsInt()) {
                        keyLength = filterLength.GetInt();
                    }
                }
            }
        }
        const CPdfObject2 encryptMetadata = encryptDict.Lookup("EncryptMetadata");
        if (encryptMetadata.IsBool()) {
            m_encryptMetadata = encryptMetadata.GetBool();
        }
    }

    // Both hashes are read at 32 bytes by every algorithm below.
    const std::string oBytes = o.GetStringBytes();
    const std::string uBytes = u.GetStringBytes();
    if (oBytes.size() < kHashLength || uBytes.size() < kHashLength) {
        throw PdfExcpt(kLocation, "Weird encryption info");
    }
    m_o = oBytes.substr(0, kHashLength);
    m_u = uBytes.substr(0, kHashLength);

    const CPdfObject2 id = trailer.Lookup("ID");
    if (id.IsArray() && id.GetArray()->GetCount() > 0) {
        const CPdfObject2 first = id.GetArray()->Get(0);
        if (first.IsString()) {
            m_id = first.GetStringBytes();
        }
    }

    if ((m_version != 1 && m_version != 2) || (m_revision != 2 && m_revision != 3)) {
        throw PdfExcpt(kLocation, "Unsupported version/revision of Standard security handler");
    }
    // A key under 40 bits is not allowed (and an empty one cannot key RC4).
    if (keyLength < kMinKeyLength) {
        throw PdfExcpt(kLocation, "Weird encryption info");
    }
    m_keyLength = std::min(keyLength, kMaxKeyLength);
    m_ok = true;
}

CStandardSecurityHandler::~CStandardSecurityHandler() = default;

bool CStandardSecurityHandler::TryUserPassword(const std::string& password) {
    const std::string key = ComputeFileKey(password, m_o, m_permissions, m_id, m_revision,
                                           m_keyLength, m_encryptMetadata);
    bool ok = false;
    if (m_revision == 2) {
        // Algorithm 6 with Algorithm 4: U is the padding string under the key.
        ok = Rc4(key, m_u) == Bytes(kPadding, kHashLength);
    } else if (m_revision == 3) {
        // Algorithm 6 with Algorithm 5: only the first 16 bytes are defined.
        const std::string decrypted = Rc4Passes(key, m_u.substr(0, 16), kRc4Passes - 1, 0);
        ok = decrypted == Md5(Bytes(kPadding, kHashLength) + m_id);
    }
    if (ok) {
        std::memcpy(m_fileKey, key.data(), key.size());
    }
    return ok;
}

bool CStandardSecurityHandler::Authorize(const CPdfAuthData* authData) {
    m_ownerAuthorized = false;
    if (!m_ok) {
        return false;
    }
    const std::string owner = authData != nullptr ? authData->ownerPassword : std::string();
    const std::string user = authData != nullptr ? authData->userPassword : std::string();
    if (!owner.empty()) {
        // Algorithm 7: the owner password decrypts O to the user password.
        const std::string key = OwnerKey(owner, m_revision, m_keyLength);
        const std::string recovered =
            m_revision == 2 ? Rc4(key, m_o) : Rc4Passes(key, m_o, kRc4Passes - 1, 0);
        if (TryUserPassword(recovered)) {
            m_ownerAuthorized = true;
            return true;
        }
    }
    return TryUserPassword(user);
}

std::unique_ptr<CSecurityHandler> MakeSecurityHandler(CPdfFile* file,
                                                      const CPdfObject2& encryptDict,
                                                      const CPdfObject2& trailer) {
    if (!encryptDict.IsDict()) {
        return nullptr;
    }
    if (!encryptDict.GetDict()->Lookup("Filter").IsName("Standard")) {
        return nullptr;
    }
    static const CPdfDictionary2 kEmpty(nullptr);
    const CPdfDictionary2& trailerDict = trailer.IsDict() ? *trailer.GetDict() : kEmpty;
    return std::make_unique<CStandardSecurityHandler>(file, *encryptDict.GetDict(), trailerDict);
}
