// The GUI test program.
//
//   kestrova_gui_tests checks   runs every scripted check; the exit status is the number
//                               of failures
//   kestrova_gui_tests shots    shows the About and Preferences windows in English and
//                               German, pausing for the harness's screenshots and
//                               checking their layout
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "ui/UiResources.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/PreferencesDialog.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <cwchar>

void RunShots(UiResources& resources) {
    EnableShotPauses();
    const uint16_t kLanguages[] = {kLanguageEnglish, kLanguageGerman};
    for (uint16_t language : kLanguages) {
        SetLanguage(language, false);
        const std::string suffix = language == kLanguageEnglish ? "" : "-de";

        CAboutDlg about(resources, kTestFindOutMore);
        if (Check(about.Create(nullptr), "About opens" + suffix)) {
            ShowWindow(about.GetHwnd(), SW_SHOW);
            CheckLayout(about, "About" + suffix);
            PauseForShot("about" + suffix, about.GetHwnd());
        }

        PreferencesDialog preferences(resources);
        if (Check(preferences.Create(nullptr), "Preferences opens" + suffix)) {
            ShowWindow(preferences.GetHwnd(), SW_SHOW);
            CheckLayout(preferences, "Preferences" + suffix);
            PauseForShot("preferences" + suffix, preferences.GetHwnd());
        }
    }
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (FAILED(OleInitialize(nullptr))) {
        std::printf("FAIL - OLE could not be initialised\n");
        return 1;
    }
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES;
    InitCommonControlsEx(&icc);
    CreateStepRunner();
    LoadLanguageSetting();

    {
        UiResources resources;
        if (std::wcsstr(commandLine, L"shots") != nullptr) {
            RunShots(resources);
        } else {
            Check(resources.Bitmap(kBitmapAboutBanner) != nullptr &&
                      resources.Bitmap(kBitmapProgressBlock) != nullptr,
                  "the JPEG pictures decode");
            RunLanguageChecks();
            RunControlChecks(resources);
            SetLanguage(kLanguageEnglish, false);
            RunAboutChecks(resources);
            RunPreferencesChecks(resources);
            // Leave German stored for the harness to read from outside.
            SetLanguage(kLanguageEnglish, false);
            SetLanguage(kLanguageGerman, true);
        }
    }
    std::printf("gui: %d passed, %d failed\n", PassCount(), FailureCount());
    std::fflush(stdout);
    OleUninitialize();
    return FailureCount();
}
