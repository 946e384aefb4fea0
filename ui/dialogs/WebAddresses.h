// Web pages the About window links to.
#pragma once

constexpr wchar_t kTellAFriendAddress[] =
    L"https://www.kestrova.example/OndrelEdition/TellAFriend.html";
constexpr wchar_t kLicenceAgreementAddress[] =
    L"https://www.kestrova.example/OndrelEdition/LicenseAgreement.pdf";
