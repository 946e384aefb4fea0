#include "pdf/document/Permissions.h"

namespace {

constexpr uint32_t kBit3 = 0x4;              // print (R2: print at all)
constexpr uint32_t kBit4 = 0x8;              // modify
constexpr uint32_t kBit5 = 0x10;             // copy / extract
constexpr uint32_t kBit6 = 0x20;             // annotate, fill forms
constexpr uint32_t kBits7And8 = 0xC0;        // reserved, must be 1
constexpr uint32_t kBit9 = 0x100;            // fill forms (R3)
constexpr uint32_t kBit10 = 0x200;           // extract for accessibility (R3)
constexpr uint32_t kBit11 = 0x400;           // assemble (R3)
constexpr uint32_t kBit12 = 0x800;           // high-quality print (R3)
constexpr uint32_t kHighBits = 0xFFFFF000u;  // bits 13-32, must be 1

}  // namespace

void AddPermissionsFromP(CPdfPermissions& permissions, uint32_t p, int revision) {
    if ((p & kBit3) != 0) {
        if (revision == 2) {
            permissions.highQualityPrint = true;
        } else if (revision > 2) {
            permissions.print = true;
        }
    }
    if ((p & kBit4) != 0) {
        permissions.modify = true;
    }
    if ((p & kBit5) != 0) {
        permissions.copy = true;
        if (revision == 2) {
            permissions.extractForAccessibility = true;
        }
    }
    if ((p & kBit6) != 0) {
        permissions.annotate = true;
        permissions.fillForms = true;
    }
    if (revision > 2) {
        if ((p & kBit9) != 0) {
            permissions.fillForms = true;
        }
        if ((p & kBit10) != 0) {
            permissions.extractForAccessibility = true;
        }
        if ((p & kBit11) != 0) {
            permissions.assemble = true;
        }
        if ((p & kBit12) != 0) {
            permissions.highQualityPrint = true;
        }
    }
}

int32_t BuildPermissionValue(const CPdfPermissions& permissions, int revision) {
    uint32_t p = kHighBits | kBits7And8;
    if ((revision == 2 && permissions.highQualityPrint) ||
        (revision == 3 && (permissions.print || permissions.highQualityPrint))) {
        p |= kBit3;
    }
    if (permissions.modify) {
        p |= kBit4;
    }
    if ((revision == 2 && (permissions.copy || permissions.extractForAccessibility)) ||
        (revision == 3 && permissions.copy)) {
        p |= kBit5;
    }
    if (permissions.annotate || permissions.fillForms) {
        p |= kBit6;
    }
    if (revision == 3) {
        if (permissions.fillForms) {
            p |= kBit9;
        }
        if (permissions.extractForAccessibility) {
            p |= kBit10;
        }
        if (permissions.assemble) {
            p |= kBit11;
        }
        if (permissions.highQualityPrint) {
            p |= kBit12;
        }
    }
    // The high bits are always set, so the value is negative as a signed
    // 32-bit number: subtract 2^32 instead of relying on a narrowing cast.
    return static_cast<int32_t>(static_cast<int64_t>(p) - 0x100000000ll);
}
