// The product's web site: the one place its address is spelled. The main
// window's "find out more" link and the About window's links are pages of it.
#pragma once

#define KESTROVA_PRODUCT_WEB_SITE L"https://www.kestrova.example"

constexpr wchar_t kProductWebSite[] = KESTROVA_PRODUCT_WEB_SITE;
