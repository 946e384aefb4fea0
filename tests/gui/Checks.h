// The scenarios of the GUI test program.
#pragma once

#include "ui/UiResources.h"
#include "ui/dialogs/Frame.h"

#include <string>

void RunControlChecks(UiResources& resources);
void RunAboutChecks(UiResources& resources);
void RunPreferencesChecks(UiResources& resources);
void RunLanguageChecks();
// Nothing clipped, overlapping or outside: every control gets at least its best
// size, lies inside its parent, and covers no sibling (a framed box covers only what
// it frames).
void CheckLayout(CFrame& frame, const std::string& name);
// The main window over `packagePath`, a packed copy of the program.
void RunMainWindowChecks(const std::wstring& packagePath);
// Shows the main window, ready, for the harness's screenshot "main-window<suffix>".
void ShowMainWindowForShots(const std::wstring& packagePath, const std::string& suffix);
// Shows the windows one after the other for the harness's screenshots; the main
// window too when `packagePath` is not empty.
void RunShots(UiResources& resources, const std::wstring& packagePath);

// The address the About window's "find out more" links carry in these checks.
constexpr wchar_t kTestFindOutMore[] = L"https://www.kestrova.example/OndrelEdition/?affId=4711";
