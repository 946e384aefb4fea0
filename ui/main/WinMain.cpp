// The program: one main window over the document the program carries.
#include "app/Language.h"
#include "ui/main/MainDlg.h"
#include "ui/main/MessageLoop.h"

#include <commctrl.h>
#include <ole2.h>

#include <clocale>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    // COM for the picture decoder (OleLoadPicture) and the save dialog.
    const HRESULT ole = OleInitialize(nullptr);
    std::setlocale(LC_ALL, "English");
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // The list view, and the tooltip class of the list's tooltip.
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    LoadLanguageSetting();

    int exitCode = 1;
    try {
        CMainDlg window;
        if (window.Create()) {
            ShowWindow(window.GetHwnd(), showCommand);
            UpdateWindow(window.GetHwnd());
            exitCode = RunMessageLoop(&window);
        }
    } catch (...) {
        exitCode = 1;
    }
    if (SUCCEEDED(ole)) {
        OleUninitialize();
    }
    return exitCode;
}
