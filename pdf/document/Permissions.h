// The permission record of the document writer and its mapping to and from
// the /P value of the standard security handler (ISO 32000-1 7.6.3.2,
// Table 22; bit numbers count from 1).
#pragma once

#include <cstdint>

struct CPdfPermissions {
    bool modify = false;
    bool copy = false;
    bool annotate = false;
    bool highQualityPrint = false;
    bool fillForms = false;
    bool assemble = false;
    bool print = false;
    bool extractForAccessibility = false;
};

// Sets the flags that `p` grants under revision `revision`; flags it does not
// grant keep their value.
void AddPermissionsFromP(CPdfPermissions& permissions, uint32_t p, int revision);

// The /P value written for revision 2 or 3: every bit from 13 up and bits 7
// and 8 set, the others from the record. Other revisions get no bits 3-6.
int32_t BuildPermissionValue(const CPdfPermissions& permissions, int revision);
