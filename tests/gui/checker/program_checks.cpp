// Checks of the real program (KestrovaOndrel.exe and packed copies of it) from
// outside: it starts the program as its own process, finds its windows, reads them
// with window messages (list rows through memory allocated in the program) and
// drives it with posted mouse messages, as a user's clicks arrive. run.sh runs it.
//
//   kestrova_program_checks nopayload PROGRAM
//       the program without a document shows message 148 and exits with 1
//   kestrova_program_checks damaged PROGRAM
//       a packed document that cannot be loaded shows the "-8-" message, then the
//       program ends
//   kestrova_program_checks start PROGRAM ROWS ALL_ROWS NAME [--shot NAME]
//                           [--rebrand OLD NEW OUTPUT.pdf]
//       the packed program reaches the ready state with ROWS rows (ALL_ROWS with
//       duplicates shown) for document NAME; --shot pauses for a screenshot ("SHOT
//       name|title" on stdout, any line on stdin goes on); --rebrand also hovers,
//       sorts, edits and resets, saves the unbranded copy into OUTPUT-unbranded.pdf
//       and rebrands OLD to NEW into OUTPUT.pdf, both through the real save dialog
//       (OUTPUT.pdf is a Windows path)
// Prints "ok - ..." / "FAIL - ..."; the exit status is the number of failures.
#include "app/Language.h"
#include "tests/gui/GuiTest.h"
#include "app/RebrandWorkflow.h"
#include "app/UiFormat.h"
#include "ui/main/MainDlgRules.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 20000;

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = kTimeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) {
            return true;
        }
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(20);
    }
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[128] = {};
    GetClassNameW(hwnd, name, 128);
    return name;
}

// WM_GETTEXT is carried across processes by the system.
std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
        return L"<no answer>";
    }
    std::vector<wchar_t> buffer(length + 2, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 5000, &got);
    return std::wstring(buffer.data(), got);
}

struct TopSearch {
    DWORD pid;
    std::wstring className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<TopSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && IsWindowVisible(hwnd) && ClassOf(hwnd) == search->className) {
        search->found.push_back(hwnd);
    }
    return TRUE;
}

std::vector<HWND> TopWindows(DWORD pid, const wchar_t* className) {
    TopSearch search{pid, className, {}};
    EnumWindows(&CollectTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// The descendant of `root` with control id `id` and window class `className`.
HWND FindControl(HWND root, int id, const wchar_t* className) {
    std::vector<HWND> all;
    EnumChildWindows(root, &CollectChild, reinterpret_cast<LPARAM>(&all));
    for (HWND hwnd : all) {
        if (GetDlgCtrlID(hwnd) == id && (className == nullptr || ClassOf(hwnd) == className)) {
            return hwnd;
        }
    }
    return nullptr;
}

// A press and a release in the middle of `hwnd`, posted as the mouse would.
void Click(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, centre);
}

// The list view of another process, read through memory allocated in it.
class RemoteList {
public:
    RemoteList(HANDLE process, HWND list) : process_(process), list_(list) {
        memory_ = static_cast<unsigned char*>(
            VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteList() {
        if (memory_ != nullptr) {
            VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
        }
    }
    RemoteList(const RemoteList&) = delete;
    RemoteList& operator=(const RemoteList&) = delete;

    bool Ready() const { return memory_ != nullptr; }
    int Count() const { return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)); }

    std::wstring Text(int row, int column) {
        LVITEMW item{};
        item.iSubItem = column;
        item.cchTextMax = kTextChars;
        item.pszText = reinterpret_cast<wchar_t*>(memory_ + sizeof(LVITEMW));
        if (!Write(item)) {
            return L"<unreadable>";
        }
        const LRESULT n = SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                       reinterpret_cast<LPARAM>(memory_));
        std::vector<wchar_t> text(kTextChars + 1, L'\0');
        SIZE_T read = 0;
        ReadProcessMemory(process_, memory_ + sizeof(LVITEMW), text.data(),
                          kTextChars * sizeof(wchar_t), &read);
        return std::wstring(text.data(), static_cast<size_t>(n > 0 ? n : 0));
    }

    int Image(int row, int column = 0) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iSubItem = column;
        if (!Write(item) ||
            SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_)) == FALSE) {
            return -1;
        }
        LVITEMW back{};
        SIZE_T read = 0;
        ReadProcessMemory(process_, memory_, &back, sizeof back, &read);
        return read == sizeof back ? back.iImage : -1;
    }

    std::vector<std::wstring> Column(int column) {
        std::vector<std::wstring> values;
        const int n = Count();
        for (int row = 0; row < n; ++row) {
            values.push_back(Text(row, column));
        }
        return values;
    }

    int FindRow(const std::wstring& value) {
        const int n = Count();
        for (int row = 0; row < n; ++row) {
            if (Text(row, 0) == value) {
                return row;
            }
        }
        return -1;
    }

private:
    static constexpr SIZE_T kTextChars = 1024;
    static constexpr SIZE_T kSize = sizeof(LVITEMW) + (kTextChars + 1) * sizeof(wchar_t);

    bool Write(const LVITEMW& item) {
        SIZE_T written = 0;
        return WriteProcessMemory(process_, memory_, &item, sizeof item, &written) &&
               written == sizeof item;
    }

    HANDLE process_;
    HWND list_;
    unsigned char* memory_ = nullptr;
};

class Program {
public:
    explicit Program(const std::wstring& path) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring commandLine = L"\"" + path + L"\"";
        started_ = CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                  nullptr, nullptr, &si, &pi_) != FALSE;
    }
    ~Program() {
        if (started_) {
            if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(pi_.hProcess, 99);
                WaitForSingleObject(pi_.hProcess, 5000);
            }
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return started_; }
    DWORD Pid() const { return pi_.dwProcessId; }
    HANDLE Process() const { return pi_.hProcess; }

    // The exit code, or -1 when the program is still running after `timeoutMs`.
    long WaitExit(DWORD timeoutMs = kTimeoutMs) {
        if (WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return static_cast<long>(code);
    }

    HWND WaitTop(const wchar_t* className) {
        HWND found = nullptr;
        WaitFor([&] {
            const std::vector<HWND> windows = TopWindows(Pid(), className);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr || WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0;
        });
        return found;
    }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// Waits for the program's message box; checks its caption and text, presses OK.
// `withWindow`: the main window exists (the load failed) and must not list anything;
// otherwise there must be none (the window was never created).
void ExpectMessageBox(Program& program, const std::wstring& text, const std::string& what,
                      bool withWindow) {
    const HWND box = program.WaitTop(L"#32770");
    if (!Check(box != nullptr, what + ": a message box appears")) {
        return;
    }
    const std::wstring shown = TextOf(FindControl(box, 0xFFFF, nullptr));
    Check(TextOf(box) == LoadUiString(kTextErrorCaption), what + ": captioned \"" +
                                                              Narrow(LoadUiString(kTextErrorCaption)) + "\"",
          "caption \"" + Narrow(TextOf(box)) + "\"");
    Check(shown == text, what + ": the message reads as it should",
          "shown \"" + Narrow(shown) + "\"");
    const std::vector<HWND> frames = TopWindows(program.Pid(), L"KestrovaFrame");
    if (withWindow) {
        const HWND list =
            frames.empty() ? nullptr : FindControl(frames.front(), kIdList, L"SysListView32");
        Check(frames.size() == 1 && list != nullptr && !IsWindowVisible(list),
              what + ": the main window shows no list");
    } else {
        Check(frames.empty(), what + ": no main window is shown");
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

int NoPayload(const std::wstring& path) {
    Program program(path);
    if (!Check(program.Started(), "the program without a document starts")) {
        return FailureCount();
    }
    ExpectMessageBox(program, LoadUiString(kTextLoadFailed), "without a document", false);
    const long code = program.WaitExit();
    Check(code == 1, "without a document the program exits with 1",
          "exit code " + std::to_string(code));
    return FailureCount();
}

int Damaged(const std::wstring& path) {
    Program program(path);
    if (!Check(program.Started(), "the program with a damaged document starts")) {
        return FailureCount();
    }
    ExpectMessageBox(program, kNoTagsMessage, "damaged document", true);
    const long code = program.WaitExit();
    Check(code == 0, "after the damaged document's message the program ends",
          "exit code " + std::to_string(code));
    return FailureCount();
}

struct MainWindow {
    HWND frame = nullptr;
    HWND list = nullptr;
    HWND status = nullptr;
    HWND document = nullptr;
    HWND help = nullptr;
    HWND progress = nullptr;

    HWND Button(int id) const { return FindControl(frame, id, L"KestrovaLinkButton"); }
    HWND Caption(int id) const { return FindControl(Button(id), 1, L"KestrovaLinkLabel"); }
    HWND Link(int id) const { return FindControl(frame, id, L"KestrovaLinkLabel"); }

    bool IsReady() const {
        return list != nullptr && IsWindowVisible(list) && IsWindowEnabled(Button(kIdResetButton)) &&
               IsWindowEnabled(Button(kIdRebrandButton)) && !IsWindowVisible(progress) &&
               TextOf(Caption(kIdPreviewButton)) == LoadUiString(173);
    }
};

std::wstring StatusFor(size_t results) {
    return FormatUiText(LoadUiString(StatusStringId(kUiReady, results)), std::to_wstring(results));
}

// Hover help: the pointer arriving over a control and leaving it.
void HoverChecks(const MainWindow& window) {
    const HWND rebrand = window.Caption(kIdRebrandButton);
    SendMessageW(rebrand, WM_SETCURSOR, reinterpret_cast<WPARAM>(rebrand),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    const bool shown = WaitFor([&] { return TextOf(window.help) == LoadUiString(158); }, 3000);
    SendMessageW(rebrand, WM_MOUSELEAVE, 0, 0);
    const bool cleared = WaitFor([&] { return TextOf(window.help).empty(); }, 3000);
    Check(shown && cleared, "hovering Rebrand shows \"Rebrand Your PDF!\" and leaving clears it",
          "help \"" + Narrow(TextOf(window.help)) + "\"");
}

bool Descending(const std::vector<std::wstring>& pages) {
    for (size_t i = 1; i < pages.size(); ++i) {
        if (std::stoi(pages[i - 1]) < std::stoi(pages[i])) {
            return false;
        }
    }
    return true;
}

void SortChecks(const MainWindow& window, RemoteList& rows) {
    const HWND page = window.Link(kIdPageHeader);
    Click(page);
    const bool down = WaitFor([&] {
        const std::vector<std::wstring> pages = rows.Column(2);
        return Descending(pages) && pages.size() > 1 && pages.front() != pages.back();
    }, 5000);
    Check(down, "clicking the page header sorts by page, descending");
    Click(page);
    const bool up = WaitFor([&] {
        std::vector<std::wstring> pages = rows.Column(2);
        return pages.size() > 1 && std::stoi(pages.front()) < std::stoi(pages.back());
    }, 5000);
    Check(up, "clicking it again sorts ascending");
}

void HideDuplicateChecks(const MainWindow& window, RemoteList& rows, int expected, int all) {
    Click(FindControl(window.frame, kIdHideDuplicatesBox, L"KestrovaCheckbox"));
    const bool shown = WaitFor([&] { return rows.Count() == all; }, 5000);
    Check(shown, "clearing hide duplicates lists every element (" + std::to_string(all) + ")",
          std::to_string(rows.Count()) + " rows");
    Click(window.Link(kIdHideDuplicatesLink));
    const bool hidden = WaitFor([&] { return rows.Count() == expected; }, 5000);
    Check(hidden, "the Hide Duplicates link hides them again",
          std::to_string(rows.Count()) + " rows");
}

// Starts the in-place edit of `row`, types `value` and ends the edit by clicking
// into another window, which the program's message filter turns into the end of the
// edit. True when the edit control came and went.
bool EditByTyping(const MainWindow& window, int row, const std::wstring& value) {
    SendMessageW(window.list, LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
    HWND edit = nullptr;
    if (!WaitFor([&] {
            edit = reinterpret_cast<HWND>(SendMessageW(window.list, LVM_GETEDITCONTROL, 0, 0));
            return edit != nullptr;
        }, 3000)) {
        return false;
    }
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    Click(window.status);
    return WaitFor([&] { return SendMessageW(window.list, LVM_GETEDITCONTROL, 0, 0) == 0; }, 3000);
}

bool SortedByValue(RemoteList& rows) {
    const std::vector<std::wstring> values = rows.Column(0);
    for (size_t i = 1; i < values.size(); ++i) {
        if (values[i - 1].compare(values[i]) > 0) {
            return false;
        }
    }
    return values.size() > 1;
}

void EditChecks(const MainWindow& window, RemoteList& rows) {
    // Sorted by value, an edit moves its row (the window re-sorts after the edit).
    Click(window.Link(kIdValueHeader));
    Check(WaitFor([&] { return SortedByValue(rows); }, 5000),
          "clicking the value header sorts by value, ascending");
    const std::wstring first = rows.Text(0, 0);
    const std::wstring edited = L"~MY-OWN-VALUE";  // sorts after every sample value
    Check(EditByTyping(window, 0, edited), "clicking another control ends the in-place edit");
    const int last = rows.Count() - 1;
    const bool moved = WaitFor([&] {
        return rows.Text(last, 0) == edited && rows.Image(last) == kImageChanged &&
               SortedByValue(rows);
    }, 3000);
    Check(moved, "the edit is kept, its row shows the changed picture and moves to its place",
          "last row \"" + Narrow(rows.Text(last, 0)) + "\", image " +
              std::to_string(rows.Image(last)));
    Click(window.Caption(kIdResetButton));
    const bool reset = WaitFor([&] {
        return rows.Text(0, 0) == first && rows.FindRow(edited) < 0 &&
               rows.Image(0) == kImageUnchanged;
    }, 3000);
    Check(reset, "Reset Values brings the value and its picture back");
}

// Presses button `id`, which opens the save dialog; checks the name it proposes,
// saves to `output` and waits for the worker to end.
void SaveThroughDialog(Program& program, const MainWindow& window, int id,
                       const std::wstring& proposal, const std::wstring& output,
                       const std::string& what) {
    Click(window.Caption(id));
    HWND dialog = nullptr;
    WaitFor([&] {
        for (HWND top : TopWindows(program.Pid(), L"#32770")) {
            dialog = top;
        }
        return dialog != nullptr;
    });
    if (!Check(dialog != nullptr, what + " opens the save dialog")) {
        return;
    }
    // The file name edit sits inside control 0x47C (a combo box).
    HWND name = nullptr;
    WaitFor([&] {
        const HWND combo = FindControl(dialog, 0x47C, nullptr);
        std::vector<HWND> inside;
        if (combo != nullptr) {
            EnumChildWindows(combo, &CollectChild, reinterpret_cast<LPARAM>(&inside));
        }
        for (HWND hwnd : inside) {
            if (ClassOf(hwnd) == L"Edit") {
                name = hwnd;
            }
        }
        return name != nullptr;
    }, 5000);
    const std::wstring proposed = name != nullptr ? TextOf(name) : std::wstring();
    Check(proposed == proposal, what + ": the save dialog proposes \"" + Narrow(proposal) + "\"",
          "proposed \"" + Narrow(proposed) + "\"");
    if (name == nullptr) {
        return;
    }
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(output.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    const bool busy = WaitFor([&] { return !window.IsReady(); }, 5000);
    const bool done = WaitFor([&] {
        return window.IsReady() && GetFileAttributesW(output.c_str()) != INVALID_FILE_ATTRIBUTES &&
               TopWindows(program.Pid(), L"#32770").empty();
    });
    Check(busy && done, what + " runs, and the window is ready again with the file written");
}

void RebrandChecks(Program& program, const MainWindow& window, RemoteList& rows,
                   const std::wstring& oldValue, const std::wstring& newValue,
                   const std::wstring& output) {
    const int row = rows.FindRow(oldValue);
    if (!Check(row >= 0, "the list shows \"" + Narrow(oldValue) + "\"")) {
        return;
    }
    Check(EditByTyping(window, row, newValue), "the value to rebrand is typed in");
    SaveThroughDialog(program, window, kIdRebrandButton, L"sample_Rebranded.pdf", output,
                      "Rebrand");
}

void SaveUnbrandedChecks(Program& program, const MainWindow& window, const std::wstring& output) {
    SaveThroughDialog(program, window, kIdPreviewButton, L"sample.pdf", output, "Preview PDF");
}

int Start(const std::vector<std::wstring>& args) {
    if (args.size() < 4) {
        std::printf("usage: start PROGRAM ROWS ALL_ROWS NAME [--shot NAME] [--rebrand OLD NEW OUT]\n");
        return 2;
    }
    const std::wstring path = args[0];
    const int expected = std::stoi(args[1]);
    const int all = std::stoi(args[2]);
    const std::wstring documentName = args[3];
    std::string shot;
    std::wstring oldValue;
    std::wstring newValue;
    std::wstring output;
    for (size_t i = 4; i < args.size(); ++i) {
        if (args[i] == L"--shot" && i + 1 < args.size()) {
            shot = Narrow(args[++i]);
        } else if (args[i] == L"--rebrand" && i + 3 < args.size()) {
            oldValue = args[++i];
            newValue = args[++i];
            output = args[++i];
        }
    }

    Program program(path);
    if (!Check(program.Started(), "the packed program starts")) {
        return FailureCount();
    }
    MainWindow window;
    window.frame = program.WaitTop(L"KestrovaFrame");
    if (!Check(window.frame != nullptr, "the packed program shows its main window")) {
        return FailureCount();
    }
    Check(TextOf(window.frame) == LoadUiString(133), "the main window is captioned with string 133");
    window.list = FindControl(window.frame, kIdList, L"SysListView32");
    window.status = FindControl(window.frame, kIdStatusLabel, nullptr);
    window.document = FindControl(window.frame, kIdDocumentLabel, nullptr);
    window.help = FindControl(window.frame, kIdHelpLabel, nullptr);
    window.progress = FindControl(window.frame, kIdProgress, nullptr);
    if (!Check(window.list != nullptr && window.status != nullptr && window.document != nullptr &&
                   window.help != nullptr && window.progress != nullptr,
               "the main window has its list, labels and progress bar")) {
        return FailureCount();
    }
    const bool ready = WaitFor([&] { return window.IsReady(); });
    if (!Check(ready, "the window reaches the ready state: list shown, buttons enabled")) {
        return FailureCount();
    }
    RemoteList rows(program.Process(), window.list);
    if (!Check(rows.Ready(), "memory in the program for reading the list")) {
        return FailureCount();
    }
    Check(rows.Count() == expected, "the list shows " + std::to_string(expected) + " rows",
          std::to_string(rows.Count()) + " rows");
    bool pagesOk = rows.Count() > 0;
    for (const std::wstring& page : rows.Column(2)) {
        pagesOk = pagesOk && !page.empty() && page.find_first_not_of(L"0123456789") == std::wstring::npos;
    }
    Check(pagesOk, "every row shows its page number");
    Check(TextOf(window.document) == documentName, "the document label shows the document's name",
          "\"" + Narrow(TextOf(window.document)) + "\"");
    Check(TextOf(window.status) == StatusFor(static_cast<size_t>(all)),
          "the status label counts the results", "\"" + Narrow(TextOf(window.status)) + "\"");
    int kindImagesOk = 0;
    for (int row = 0; row < rows.Count(); ++row) {
        const int image = rows.Image(row, 1);
        kindImagesOk += image >= kImageKindLink && image <= kImageKindText ? 1 : 0;
    }
    Check(kindImagesOk == rows.Count(), "every row shows a kind picture");

    if (!shot.empty()) {
        std::printf("SHOT %s|%s\n", shot.c_str(), Narrow(TextOf(window.frame)).c_str());
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    }

    if (!output.empty()) {
        HoverChecks(window);
        SortChecks(window, rows);
        HideDuplicateChecks(window, rows, expected, all);
        EditChecks(window, rows);
        // The unbranded copy goes beside the rebranded one.
        const size_t dot = output.rfind(L'.');
        SaveUnbrandedChecks(program, window,
                            (dot == std::wstring::npos ? output : output.substr(0, dot)) +
                                L"-unbranded.pdf");
        RebrandChecks(program, window, rows, oldValue, newValue, output);
    }

    Click(window.Caption(kIdExitButton));
    const long code = program.WaitExit();
    Check(code == 0, "Exit closes the program", "exit code " + std::to_string(code));
    return FailureCount();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    LoadLanguageSetting();
    std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == L"nopayload") {
        return NoPayload(args[1]);
    }
    if (args.size() >= 2 && args[0] == L"damaged") {
        return Damaged(args[1]);
    }
    if (!args.empty() && args[0] == L"start") {
        return Start(std::vector<std::wstring>(args.begin() + 1, args.end()));
    }
    std::printf("usage: kestrova_program_checks nopayload|damaged|start PROGRAM ...\n");
    return 2;
}
