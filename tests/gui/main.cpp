// The GUI test program.
//
//   kestrova_gui_tests checks [--package PROGRAM]
//       runs every scripted check; the exit status is the number of failures
//   kestrova_gui_tests shots [--package PROGRAM]
//       shows the About and Preferences windows in English and German, pausing for
//       the harness's screenshots and checking their layout
// With --package (a packed copy of the program, made by the harness) the main
// window over that copy's document is checked and photographed too.
#include "tests/gui/Checks.h"
#include "tests/gui/GuiTest.h"

#include "app/Language.h"
#include "ui/UiResources.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/PreferencesDialog.h"

#include <commctrl.h>
#include <ole2.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

void RunShots(UiResources& resources, const std::wstring& packagePath) {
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

        if (!packagePath.empty()) {
            ShowMainWindowForShots(packagePath, suffix);
        }
    }
    SetLanguage(kLanguageEnglish, false);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::wstring> args;
    int argc = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        args.assign(argv + 1, argv + argc);
        LocalFree(argv);
    }
    bool shots = false;
    std::wstring packagePath;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"shots") {
            shots = true;
        } else if (args[i] == L"--package" && i + 1 < args.size()) {
            packagePath = args[++i];
        }
    }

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
        if (shots) {
            RunShots(resources, packagePath);
        } else {
            Check(resources.Bitmap(kBitmapAboutBanner) != nullptr &&
                      resources.Bitmap(kBitmapProgressBlock) != nullptr,
                  "the JPEG pictures decode");
            RunLanguageChecks();
            RunControlChecks(resources);
            SetLanguage(kLanguageEnglish, false);
            RunAboutChecks(resources);
            RunPreferencesChecks(resources);
            if (!packagePath.empty()) {
                RunMainWindowChecks(packagePath);
            }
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
