// Web pages the About window links to.
#pragma once

#include "app/ProductWebSite.h"

constexpr wchar_t kTellAFriendAddress[] =
    KESTROVA_PRODUCT_WEB_SITE L"/OndrelEdition/TellAFriend.html";
constexpr wchar_t kLicenceAgreementAddress[] =
    KESTROVA_PRODUCT_WEB_SITE L"/OndrelEdition/LicenseAgreement.pdf";
