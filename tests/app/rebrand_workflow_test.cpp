// The rebranding workflow end to end, with a host that runs the window's side
// on the test's thread: packaged programs built here, the load, rebrand and
// unbranded-copy workers, progress mapping, cancellation at every report,
// failures with their messages and log entries, and the list operations.
#include "app/RebrandWorkflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ErrorLog.h"
#include "app/Language.h"
#include "app/Packager.h"
#include "app/WorkflowPump.h"
#include "pdf/content/ContentStream.h"
#include "pdf/document/FileIo.h"
#include "tests/app/package_test_util.h"
#include "tests/pdf/document/link_test_util.h"
#include "tests/temp_name.h"

namespace {

namespace fs = std::filesystem;
using linktest::Link;
using linktest::Page;
using linktest::ShownText;

// The longest single wait for a worker's completion, in milliseconds; a worker that never
// completes fails the test instead of hanging it.
constexpr long kTimeoutMs = 60000;
// Put into an output file before a run, to show that a failed or cancelled run leaves the file as
// it was.
constexpr const char* kOldContent = "an older file the user chose to overwrite";

// --- Fixtures ---------------------------------------------------------------

struct PackageSpec {
    // The document bytes stored in every record.
    std::string pdf;
    std::wstring fileName = L"Guide.pdf";
    bool encrypted = false;
    std::string owner;
    std::string user;
    std::string affiliate = "4711";
    std::vector<uint32_t> keep;
    unsigned char sortOrder = 0;
    // How many identical records are written; the workflow accepts exactly one, so 0 and 2
    // exercise its refusals.
    int records = 1;
    std::vector<unsigned char> settings;  // instead of the one built from keep/sortOrder
};

// Builds a PE32 image carrying a payload with parts.records identical records; each record takes
// the explicit settings block when one is given, otherwise one built from keep and sortOrder.
package_test::Bytes MakeProgram(const PackageSpec& parts) {
    PayloadContents contents;
    contents.affiliateId = parts.affiliate;
    for (int i = 0; i < parts.records; ++i) {
        PayloadRecordContents record;
        record.fileName = parts.fileName;
        record.encrypted = parts.encrypted ? 1 : 0;
        record.ownerPassword = parts.owner;
        record.userPassword = parts.user;
        record.document.assign(parts.pdf.begin(), parts.pdf.end());
        record.settings =
            parts.settings.empty() ? BuildSettingsBlock(parts.keep, parts.sortOrder) : parts.settings;
        contents.records.push_back(std::move(record));
    }
    return package_test::WithPayload(BuildPayload(contents));
}

// Page 1: marked page text and a link with a marked part, and a link without
// markers; page 2: a second link without markers. Every marked result has
// the text "PARTNER", so all form one group. With `producer`, an Info
// dictionary names it.
std::string PartnerDocument(const std::string& producer = "") {
    // Object 100 becomes the Info dictionary, added only when a producer is given.
    std::vector<std::pair<int, std::string>> extra;
    if (!producer.empty()) {
        extra.emplace_back(100, "<< /Producer (" + producer + ") >>");
    }
    std::string file =
        linktest::BuildDocument(
            {Page(
                 "BT /F1 12 Tf 72 700 Td (Partner -8-PARTNER-8- here) Tj ET",
                 {Link("(http://x.example/?p=-8-PARTNER-8-)"), Link("(http://y.example/plain$x)")}),
             Page("BT /F1 12 Tf 72 700 Td (Page two) Tj ET", {Link("(http://z.example/two)")})},
            linktest::kHelvetica, extra)
            .file;
    if (!producer.empty()) {
        // The trailer follows the table: offsets stay right.
        const std::string root = "/Root 1 0 R";
        file.replace(file.rfind(root), root.size(), root + " /Info 100 0 R");
    }
    return file;
}

// One page with `text` shown and no links.
std::string TextDocument(const std::string& text) {
    return linktest::BuildDocument({Page("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET")}).file;
}

// Reads a whole file through rdbuf; a missing file yields an empty string, which the checks for an
// empty log rely on.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// trunc makes the file hold exactly the given bytes, whatever it held before.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The document encrypted with the standard security handler (RC4, 128 bits).
std::string Encrypted(const std::string& pdf, const std::string& owner, const std::string& user) {
    // Loads the document, encrypts it with the given owner and user passwords at 128 bits with
    // default permissions, and saves it to a string.
    CPdfDocument doc;
    doctest::LoadString(doc, pdf);
    doc.Encrypt(owner, user, 128, CPdfPermissions());
    return doctest::SaveToString(doc);
}

// A folder of its own for each test, holding the outputs and the error log.
class CTempFolder {
public:
    // Names the folder after the suite and the test and clears it first, so leftovers from an
    // earlier run cannot appear in Files().
    CTempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::path(::testing::TempDir()) /
                 test_temp::UniqueName(std::string("rebrand_workflow_") + info->test_suite_name() +
                                       "_" + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        // With the module path set to "Program.exe" in this folder, log entries land in
        // "Program.exe.log" beside it, which Log() reads.
        SetErrorLogModulePath(File("Program.exe"));
    }
    // Clears the log path before removing the folder, so nothing logged after this test points
    // into a folder that no longer exists.
    ~CTempFolder() {
        SetErrorLogModulePath(std::string());
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Log() const { return ReadFile(File("Program.exe.log")); }
    // Every file in the folder except the log.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) {
            const std::string name = entry.path().filename().string();
            if (name != "Program.exe.log") {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

// The window's side on the test's thread. Records what the window would
// show; its buttons are the workflow's operations, pressed by the test or
// from `onReport` while a report waits for its answer.
class CTestHost : public CWorkflowPump {
public:
    struct Message {
        std::wstring text;
        std::wstring caption;
        bool foreground;
    };

    // The workflow is built with this host, and Attach ties the pump to it; Shutdown runs in the
    // destructor body, before the workflow member is destroyed.
    CTestHost() : workflow(this) { Attach(&workflow); }
    ~CTestHost() override { Shutdown(); }

    // Runs the window's side until the running worker's completion was
    // handled.
    EWorkerKind Pump() {
        // kind starts as kWorkerLoad and is returned unchanged if PumpUntilDone does not set it; a
        // timeout already fails the expectation.
        EWorkerKind kind = kWorkerLoad;
        EXPECT_TRUE(PumpUntilDone(&kind, kTimeoutMs)) << "no completion";
        return kind;
    }

    // The host keeps its own copy of the program, so the pointer handed to StartWorkflowImage
    // stays valid for as long as the host lives.
    bool Start(const package_test::Bytes& program) {
        m_program = program;
        return workflow.StartWorkflowImage(m_program.data(), m_program.size());
    }

    // Starts and runs the load; true when it ended ready.
    bool Load(const package_test::Bytes& program) {
        // A refused start returns false without pumping; otherwise the load runs to completion
        // here.
        if (!Start(program)) {
            return false;
        }
        EXPECT_EQ(Pump(), kWorkerLoad);
        return workflow.GetUiState() == kUiReady;
    }

    // Clears the records of one run before the next worker starts; questions, initialNames,
    // elementsChanged and resorts are kept.
    void ResetRecords() {
        reports = 0;
        reportPercents.clear();
        positions.clear();
        states.clear();
        messages.clear();
        closes = 0;
    }

    // IWorkflowHost, host thread.
    void ShowProgress(const std::wstring&, int position) override { positions.push_back(position); }
    void OnUiStateChanged(int state) override { states.push_back(state); }
    void OnElementsChanged() override { ++elementsChanged; }
    void RequestResort() override { ++resorts; }
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     bool foreground) override {
        messages.push_back({text, caption, foreground});
    }
    // Records "text|caption", runs onQuestion while the question counts as open, then answers with
    // answerYes.
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
        questions.push_back(text + L"|" + caption);
        if (onQuestion) {
            onQuestion();
        }
        return answerYes;
    }
    // Records the suggested name; an empty outputPath cancels the dialog, otherwise the path is
    // handed back as wide text.
    bool ChooseOutputPath(const std::wstring& initialName, std::wstring* path) override {
        initialNames.push_back(initialName);
        if (outputPath.empty()) {
            return false;
        }
        *path = Utf8ToWide(outputPath);
        return true;
    }
    void CloseWindow() override { ++closes; }
    void SetFindOutMoreAddress(const std::wstring& address) override { findOutMore = address; }

    CRebrandWorkflow workflow;
    // Runs while the cancel-and-exit question is open, as the question's own
    // message loop would deliver the worker's messages.
    std::function<void()> onQuestion;
    // Called before report `number` (from 1) reaches OnProgressMessage.
    std::function<void(int number, const std::wstring& text, int percent)> onReport;
    int reports = 0;
    std::vector<int> reportPercents;
    std::vector<int> positions;
    std::vector<int> states;
    std::vector<Message> messages;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> initialNames;
    std::string outputPath;  // empty: the save dialog is cancelled
    std::wstring findOutMore;
    bool answerYes = true;
    int closes = 0;
    int elementsChanged = 0;
    int resorts = 0;

protected:
    // Counts each report and records its raw percent before the workflow maps it, so tests can
    // compare reportPercents with positions.
    void BeforeProgress(const std::wstring& text, int percent) override {
        ++reports;
        reportPercents.push_back(percent);
        if (onReport) {
            onReport(reports, text, percent);
        }
    }

private:
    package_test::Bytes m_program;
};

// Converts a wide file name to UTF-8 for test failure messages.
std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

// A written output loaded back (with the owner password when encrypted).
struct Output {
    // The callback is declared first: members are destroyed in reverse order, so the document goes
    // before the callback it was built with.
    std::unique_ptr<doctest::CRecordingCallback> callback;
    std::unique_ptr<CPdfDocument> doc;
};

// Loads an output file, answering any password request with the given one; the empty default suits
// unencrypted outputs.
Output LoadOutput(const std::string& path, const std::string& password = "") {
    Output out;
    out.callback = std::make_unique<doctest::CRecordingCallback>(password);
    out.doc = std::make_unique<CPdfDocument>(out.callback.get());
    doctest::LoadString(*out.doc, ReadFile(path));
    return out;
}

// The element values in model order.
std::vector<std::wstring> Values(const CElementModel& model) {
    std::vector<std::wstring> out;
    for (const ElementItem& e : model.GetElements()) {
        out.push_back(e.value);
    }
    return out;
}

// The link annotations of the partner document: page 1's two, page 2's one.
constexpr int kMarkedLink = 6;
constexpr int kDollarLink = 7;
constexpr int kPageTwoLink = 10;

// --- Start ------------------------------------------------------------------

TEST(RebrandWorkflow, StartFailsWithoutOneUsablePackage) {
    // Every case removes Program.exe and writes it again only when it has bytes, so "no such file"
    // really has no file.
    CTempFolder dir;
    PackageSpec two;
    two.pdf = PartnerDocument();
    two.records = 2;
    PackageSpec none = two;
    none.records = 0;
    struct Case {
        const char* name;
        package_test::Bytes file;  // empty: no file at the path
    };
    const Case cases[] = {
        {"no such file", {}},
        {"program without a payload", package_test::MakePe32Image()},
        {"two records", MakeProgram(two)},
        {"no record", MakeProgram(none)},
    };
    // Every case must fail inside StartWorkflow: one load-failed message that is not in the
    // foreground, no document, no worker, and no close.
    for (const Case& c : cases) {
        const std::string path = dir.File("Program.exe");
        fs::remove(path);
        if (!c.file.empty()) {
            WriteFile(path, std::string(c.file.begin(), c.file.end()));
        }
        CTestHost host;
        EXPECT_FALSE(host.workflow.StartWorkflow(Utf8ToWide(path))) << c.name;
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].text, LoadUiString(kTextLoadFailed)) << c.name;
        EXPECT_EQ(host.messages[0].caption, LoadUiString(kTextErrorCaption)) << c.name;
        EXPECT_FALSE(host.messages[0].foreground) << c.name;
        EXPECT_EQ(host.workflow.GetUiState(), kUiNoDocument) << c.name;
        EXPECT_FALSE(host.workflow.IsWorkerRunning()) << c.name;
        EXPECT_EQ(host.closes, 0) << c.name << ": window creation fails instead";
    }
}

TEST(RebrandWorkflow, LoadFromTheMappedProgramListsTheElements) {
    CTempFolder dir;
    PackageSpec parts;
    parts.pdf = PartnerDocument();
    // The literal is split because "\xE9" followed directly by "11" would read as one longer hex
    // escape; the split ends the escape after E9.
    parts.affiliate = "47\xE9"
                     "11";
    parts.sortOrder = 3;
    const package_test::Bytes program = MakeProgram(parts);
    const std::string path = dir.File("Program.exe");
    WriteFile(path, std::string(program.begin(), program.end()));

    CTestHost host;
    ASSERT_TRUE(host.workflow.StartWorkflow(Utf8ToWide(path)));
    EXPECT_EQ(host.workflow.GetUiState(), kUiLoading);
    EXPECT_TRUE(host.workflow.IsWorkerRunning());
    // The address is already set once StartWorkflow returns, before the load has run, and the
    // affiliate's byte 0xE9 shows up as U+00E9 in the wide text.
    EXPECT_EQ(host.findOutMore, L"https://www.kestrova.example/OndrelEdition/?affId=47\u00E911");
    EXPECT_EQ(host.workflow.GetFindOutMoreAddress(), host.findOutMore);
    // Pump drives the load to completion on the test's thread.
    EXPECT_EQ(host.Pump(), kWorkerLoad);

    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.closes, 0);
    EXPECT_EQ(host.states, (std::vector<int>{kUiNoDocument, kUiLoading, kUiReady}));
    EXPECT_FALSE(host.workflow.IsWorkerRunning());
    EXPECT_TRUE(host.workflow.HasSucceeded());
    EXPECT_TRUE(host.workflow.GetLastFailure().empty());
    EXPECT_TRUE(dir.Log().empty());

    // Only the marked results stay (no selection flag set): two marker
    // pairs, in the page text and in the link.
    const CElementModel& model = host.workflow.GetModel();
    // Four elements, each marked with the value PARTNER.
    ASSERT_EQ(model.GetCount(), 4);
    for (const ElementItem& e : model.GetElements()) {
        EXPECT_TRUE(e.marked);
        EXPECT_EQ(e.value, L"PARTNER");
    }
    EXPECT_EQ(model.GetSortOrder(), 3) << "the package's initial sort order";
    EXPECT_TRUE(model.GetHideDuplicates());
    // With duplicates hidden, all four elements share a value and show as one row.
    EXPECT_EQ(model.GetRows().size(), 1u) << "one group, duplicates hidden";
    EXPECT_GE(host.elementsChanged, 1);

    // Progress: from 0, never backwards, to 100.
    ASSERT_FALSE(host.positions.empty());
    EXPECT_EQ(host.positions.front(), 0);
    EXPECT_EQ(host.positions.back(), 100);
    EXPECT_TRUE(std::is_sorted(host.positions.begin(), host.positions.end()));
}

// --- Load failures ----------------------------------------------------------

TEST(RebrandWorkflow, LoadFailuresShowTheirMessageAndCloseTheProgram) {
    const std::string partner = PartnerDocument();
    // Marked text on page 1 is found before the link search fails on the
    // link without a rectangle.
    const std::string failsAfterResults =
        linktest::BuildDocument(
            {Page("BT /F1 12 Tf 72 700 Td (-8-ab-8-) Tj ET", {Link("(http://x/?a=-8-id-8-)", "")})})
            .file;
    // Each case names its message and the start of its expected log entry.
    struct Case {
        const char* name;
        PackageSpec parts;
        bool noTags;         // the "-8-" message, else message 148
        std::string logged;  // expected in the log entry; empty: no entry
    };
    PackageSpec nothing;
    nothing.pdf = TextDocument("Nothing marked here");
    PackageSpec damaged;
    damaged.pdf = "%PDF-1.4\nthis is not a PDF file at all\n";
    PackageSpec afterResults;
    afterResults.pdf = failsAfterResults;
    PackageSpec wrongPassword;
    wrongPassword.pdf = Encrypted(partner, "own", "usr");
    wrongPassword.encrypted = true;
    wrongPassword.owner = "not the password";
    wrongPassword.user = "usr";
    // The document stays encrypted, but the record says it is not and holds no owner password, so
    // the load must fail in LoadDocument.
    PackageSpec noPassword = wrongPassword;
    noPassword.encrypted = false;
    noPassword.owner.clear();
    PackageSpec badSettings;
    badSettings.pdf = partner;
    // A ten-byte settings block that ReadSettings rejects.
    badSettings.settings = {0, 0, 0, 0, 0, 0, 0, 0, 0, 'x'};
    const Case cases[] = {
        {"nothing found", nothing, true, ""},
        {"damaged document", damaged, true, "CPdfXRef::Init : PDF file was damaged"},
        {"results, then a failing search", afterResults, false,
         "CPdfDocument::SearchAnnotatedHyperlinks() : Rect entry is missing"},
        {"wrong stored password", wrongPassword, false, "CPdfDocument::Load() : Invalid password"},
        {"encrypted, the package holds no password", noPassword, false,
         "CRebrandWorkflow::LoadDocument() : "},
        {"damaged settings block", badSettings, true, "EmbeddedPackage::ReadSettings() : "},
    };
    // Each case gets a fresh folder, so its log starts empty, and a fresh host; a failed load must
    // show one foreground message, close the window once, and leave no document and an empty
    // model.
    for (const Case& c : cases) {
        CTempFolder dir;
        CTestHost host;
        ASSERT_TRUE(host.Start(MakeProgram(c.parts))) << c.name;
        EXPECT_EQ(host.Pump(), kWorkerLoad) << c.name;
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].text,
                  c.noTags ? std::wstring(kNoTagsMessage) : LoadUiString(kTextLoadFailed))
            << c.name;
        EXPECT_EQ(host.messages[0].caption, LoadUiString(kTextErrorCaption)) << c.name;
        EXPECT_TRUE(host.messages[0].foreground) << c.name;
        EXPECT_EQ(host.closes, 1) << c.name;
        EXPECT_EQ(host.workflow.GetUiState(), kUiNoDocument) << c.name;
        EXPECT_FALSE(host.workflow.HasSucceeded()) << c.name;
        EXPECT_EQ(host.workflow.GetModel().GetCount(), 0) << c.name;
        const std::string log = dir.Log();
        // "Nothing found" raises no exception, so it writes no log entry and sets no last failure.
        if (c.logged.empty()) {
            EXPECT_EQ(log, "") << c.name << ": no exception, no entry";
            EXPECT_EQ(host.workflow.GetLastFailure(), "") << c.name;
        } else {
            // One entry: the time, the name, "location : message", an empty line.
            const std::string tail =
                "\r\nGuide.pdf\r\n" + host.workflow.GetLastFailure() + "\r\n\r\n";
            ASSERT_GT(log.size(), tail.size()) << c.name;
            EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << c.name;
            // The first blank line is at the very end, so the log holds exactly one entry.
            EXPECT_EQ(log.find("\r\n\r\n"), log.size() - 4) << c.name << ": one entry";
            // Only the start of the failure is fixed; the rest of the message may vary.
            EXPECT_EQ(host.workflow.GetLastFailure().compare(0, c.logged.size(), c.logged), 0)
                << c.name << ": " << host.workflow.GetLastFailure();
        }
    }
}

TEST(RebrandWorkflow, TheStoredPasswordOpensAnEncryptedPackage) {
    CTempFolder dir;
    PackageSpec parts;
    parts.pdf = Encrypted(PartnerDocument(), "own", "usr");
    parts.encrypted = true;
    parts.owner = "own";
    parts.user = "usr";
    CTestHost host;
    // The stored passwords open the document, and all four marked results are listed.
    ASSERT_TRUE(host.Load(MakeProgram(parts)));
    EXPECT_EQ(host.workflow.GetModel().GetCount(), 4);

    // Both outputs are encrypted again with the package's passwords.
    host.outputPath = dir.File("rebranded.pdf");
    const std::wstring aff = L"AFF42";
    host.workflow.EditValue(0, &aff);
    host.workflow.Rebrand();
    EXPECT_EQ(host.Pump(), kWorkerRebrand);
    host.outputPath = dir.File("unbranded.pdf");
    host.workflow.SaveUnbranded();
    EXPECT_EQ(host.Pump(), kWorkerSaveUnbranded);
    EXPECT_TRUE(host.messages.empty());

    for (const char* name : {"rebranded.pdf", "unbranded.pdf"}) {
        doctest::ExpectValidOutput(ReadFile(dir.File(name)), true);
        // A wrong password must fail, which shows that the output was encrypted again rather than
        // written in the clear.
        EXPECT_THROW(LoadOutput(dir.File(name), "guess"), PdfExcpt) << name;
        Output out = LoadOutput(dir.File(name), "own");
        ASSERT_TRUE(out.doc->IsLoaded()) << name;
        // Only the rebranded file carries the new value; the unbranded copy keeps its markers.
        EXPECT_EQ(linktest::UriOf(*out.doc, kMarkedLink), std::string(name) == "rebranded.pdf"
                                                              ? "http://x.example/?p=AFF42"
                                                              : "http://x.example/?p=-8-PARTNER-8-")
            << name;
    }
}

// --- Selection flags and values ---------------------------------------------

TEST(RebrandWorkflow, SelectionFlagsPickTheUnmarkedResults) {
    struct Case {
        const char* name;
        std::vector<uint32_t> keep;
        std::vector<std::wstring> unmarked;  // values of the unmarked elements kept
    };
    // The unmarked results in order: the three link URIs.
    const Case cases[] = {
        {"all clear: only marked results", {}, {}},
        {"the second one", {1}, {L"http://y.example/plain$x"}},
        {"all three",
         {0, 1, 2},
         {L"http://x.example/?p=-8-PARTNER-8-", L"http://y.example/plain$x",
          L"http://z.example/two"}},
    };
    // The keep list picks unmarked results by their position in order; marked results are always
    // kept, four of them in every case.
    for (const Case& c : cases) {
        PackageSpec parts;
        parts.pdf = PartnerDocument();
        parts.keep = c.keep;
        CTestHost host;
        ASSERT_TRUE(host.Load(MakeProgram(parts))) << c.name;
        std::vector<std::wstring> unmarked;
        int marked = 0;
        for (const ElementItem& e : host.workflow.GetModel().GetElements()) {
            if (e.marked) {
                ++marked;
            } else {
                unmarked.push_back(e.value);
                EXPECT_EQ(e.defaultValue, e.value) << c.name << ": unmarked keeps its \"$\"";
                EXPECT_EQ(e.kind, kElementLink) << c.name;
            }
        }
        EXPECT_EQ(marked, 4) << c.name;
        EXPECT_EQ(unmarked, c.unmarked) << c.name;
    }
}

TEST(RebrandWorkflow, ListOperationsFollowTheModel) {
    CTempFolder dir;
    PackageSpec parts;
    parts.pdf = PartnerDocument();
    CTestHost host;
    ASSERT_TRUE(host.Load(MakeProgram(parts)));
    CRebrandWorkflow& w = host.workflow;

    // Duplicates hidden: the leader carries its group.
    const std::wstring aff = L"AFF42";
    // With duplicates hidden, row 0 is the group's leader, so editing it changes all four members.
    w.EditValue(0, &aff);
    EXPECT_EQ(Values(w.GetModel()), std::vector<std::wstring>(4, L"AFF42"));
    EXPECT_EQ(host.resorts, 0) << "sorted by page: no resort";
    // A null value is a cancelled edit: no value changes.
    w.EditValue(0, nullptr);
    EXPECT_EQ(Values(w.GetModel()), std::vector<std::wstring>(4, L"AFF42")) << "cancelled edit";

    // Shown: one element alone; hidden again: the leader's value wins.
    int changes = host.elementsChanged;
    w.SetHideDuplicates(false);
    EXPECT_EQ(w.GetModel().GetRows().size(), 4u);
    EXPECT_GT(host.elementsChanged, changes);
    const std::wstring other = L"OTHER";
    // With duplicates shown, editing row 2 changes that element alone.
    w.EditValue(2, &other);
    EXPECT_EQ(Values(w.GetModel()),
              (std::vector<std::wstring>{L"AFF42", L"AFF42", L"OTHER", L"AFF42"}));
    // Hiding duplicates again gives every member the leader's value, so OTHER disappears.
    w.SetHideDuplicates(true);
    EXPECT_EQ(Values(w.GetModel()), std::vector<std::wstring>(4, L"AFF42"));

    // Sorted by value, an edit asks for a resort.
    w.SetSortOrder(CElementModel::NextSortOrder(w.GetModel().GetSortOrder(), kColumnValue));
    EXPECT_EQ(w.GetModel().GetSortOrder(), kSortValueUp);
    // Sorted by value, an edit can move rows, so the host is asked once to resort; Resort then
    // signals changed elements.
    w.EditValue(0, &aff);
    EXPECT_EQ(host.resorts, 1);
    changes = host.elementsChanged;
    w.Resort();
    EXPECT_GT(host.elementsChanged, changes);

    // The page header twice: ascending, then descending.
    w.SetSortOrder(CElementModel::NextSortOrder(w.GetModel().GetSortOrder(), kColumnPage));
    EXPECT_EQ(w.GetModel().GetSortOrder(), kSortPageUp);
    w.SetSortOrder(CElementModel::NextSortOrder(w.GetModel().GetSortOrder(), kColumnPage));
    EXPECT_EQ(w.GetModel().GetSortOrder(), kSortPageDown);

    // The rebrand writes the group's value everywhere it was found.
    host.outputPath = dir.File("out.pdf");
    // The output path is set, so the dialog answers and the rebrand runs.
    w.Rebrand();
    EXPECT_EQ(host.Pump(), kWorkerRebrand);
    EXPECT_TRUE(host.messages.empty());
    Output out = LoadOutput(dir.File("out.pdf"));
    EXPECT_EQ(linktest::UriOf(*out.doc, kMarkedLink), "http://x.example/?p=AFF42");
    EXPECT_EQ(ShownText(*out.doc, 1), "Partner AFF42 here");
    // The unmarked link with "$" is left alone because no keep flag selected it.
    EXPECT_EQ(linktest::UriOf(*out.doc, kDollarLink), "http://y.example/plain$x");

    // Reset: every value back to the one found.
    w.ResetValues();
    EXPECT_EQ(Values(w.GetModel()), std::vector<std::wstring>(4, L"PARTNER"));
}

// --- Rebrand and the unbranded copy -------------------------------------------

TEST(RebrandWorkflow, SaveDialogsStartAtTheRecordsName) {
    // A stem of 300 characters, longer than the dialog's buffer.
    const std::wstring longStem(300, L'n');
    struct Case {
        std::wstring fileName;
        std::wstring rebrand;
        std::wstring unbranded;
    };
    // The rebrand name is the stem without folder or extension plus "_Rebranded.pdf"; the
    // unbranded name is the stored name, folder included. In the long case, "_Rebranded.pdf" has
    // 14 characters, so 245 + 14 = 259, and the unbranded name is 255 + 4 = 259.
    const Case cases[] = {
        {L"Guide.pdf", L"Guide_Rebranded.pdf", L"Guide.pdf"},
        {L"C:\\Docs\\Guide.v2.pdf", L"Guide.v2_Rebranded.pdf", L"C:\\Docs\\Guide.v2.pdf"},
        {L"docs/no extension", L"no extension_Rebranded.pdf", L"docs/no extension"},
        {L".pdf", L"_Rebranded.pdf", L".pdf"},
        // Names longer than the dialog's buffer are cut, the ending kept.
        {longStem + L".pdf", longStem.substr(0, 259 - 14) + L"_Rebranded.pdf",
         longStem.substr(0, 255) + L".pdf"},
    };
    for (const Case& c : cases) {
        PackageSpec parts;
        parts.pdf = PartnerDocument();
        parts.fileName = c.fileName;
        CTestHost host;
        ASSERT_TRUE(host.Load(MakeProgram(parts))) << Narrow(c.fileName);
        // Clears the states so any change caused by the cancelled dialogs would show.
        host.states.clear();
        // Dialogs cancelled: nothing starts.
        host.workflow.Rebrand();
        host.workflow.SaveUnbranded();
        EXPECT_EQ(host.initialNames, (std::vector<std::wstring>{c.rebrand, c.unbranded}))
            << Narrow(c.fileName);
        for (const std::wstring& name : host.initialNames) {
            // Each suggested name fits the dialog's buffer with room left over.
            EXPECT_LT(name.size(), kFileNameBufferChars);
        }
        EXPECT_TRUE(host.states.empty());
        EXPECT_FALSE(host.workflow.IsWorkerRunning());
        EXPECT_EQ(host.workflow.GetUiState(), kUiReady);
    }
}

TEST(RebrandWorkflow, DefaultsAfterTheDollarSign) {
    struct Case {
        const char* name;
        std::string shown;    // the page text
        std::wstring value;   // what the list shows
        bool fails;           // message 149
        std::string written;  // the page text written
    };
    // "SAVE$TEN" lists SAVE, and because the value stays unchanged, the default TEN is what gets
    // written.
    const Case cases[] = {
        {"default after \"$\"", "Code -8-SAVE$TEN-8-", L"SAVE", false, "Code TEN"},
        // The default is empty: the replacement is refused.
        {"\"$\" at the end", "Code -8-SAVE$-8-", L"SAVE", true, ""},
    };
    for (const Case& c : cases) {
        CTempFolder dir;
        PackageSpec parts;
        parts.pdf = TextDocument(c.shown);
        CTestHost host;
        ASSERT_TRUE(host.Load(MakeProgram(parts))) << c.name;
        ASSERT_GE(host.workflow.GetModel().GetCount(), 1) << c.name;
        EXPECT_EQ(host.workflow.GetModel().GetElement(0).value, c.value) << c.name;

        // Over an existing file: it is replaced only by a complete output.
        host.outputPath = dir.File("out.pdf");
        // An older file sits at the output path before the run.
        WriteFile(host.outputPath, kOldContent);
        host.states.clear();
        host.workflow.Rebrand();
        EXPECT_EQ(host.Pump(), kWorkerRebrand) << c.name;
        // Rebranding, then ready again, whether the run succeeds or fails.
        EXPECT_EQ(host.states, (std::vector<int>{kUiRebranding, kUiReady})) << c.name;
        // Only out.pdf is in the folder, so no temporary file is left whichever way the run ended.
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.pdf"}) << c.name;
        if (c.fails) {
            ASSERT_EQ(host.messages.size(), 1u) << c.name;
            EXPECT_EQ(host.messages[0].text, LoadUiString(kTextRebrandFailed)) << c.name;
            EXPECT_EQ(host.messages[0].caption, LoadUiString(kTextErrorCaption)) << c.name;
            EXPECT_TRUE(host.messages[0].foreground) << c.name;
            EXPECT_EQ(ReadFile(host.outputPath), kOldContent) << c.name;
            // The failure also went into the log.
            EXPECT_NE(dir.Log().find(host.workflow.GetLastFailure()), std::string::npos);
        } else {
            EXPECT_TRUE(host.messages.empty()) << c.name;
            Output out = LoadOutput(host.outputPath);
            ASSERT_TRUE(out.doc->IsLoaded()) << c.name;
            EXPECT_EQ(ShownText(*out.doc, 1), c.written) << c.name;
        }
    }
}

TEST(RebrandWorkflow, UnchangedUnmarkedElementsMakeNoRequest) {
    PackageSpec parts;
    parts.pdf = PartnerDocument();
    parts.keep = {0, 1, 2};
    CTestHost host;
    ASSERT_TRUE(host.Load(MakeProgram(parts)));
    // The folder is made after the load; it only supplies the output path and the log location.
    CTempFolder dir;
    host.outputPath = dir.File("out.pdf");
    const std::wstring aff = L"AFF42";
    host.workflow.EditValue(0, &aff);
    host.workflow.Rebrand();
    EXPECT_EQ(host.Pump(), kWorkerRebrand);
    EXPECT_TRUE(host.messages.empty());
    // Four marked elements changed; the three unmarked ones were left alone.
    EXPECT_EQ(host.workflow.GetRequests().size(), 4u);
    for (const auto& r : host.workflow.GetRequests()) {
        // Every request carries an opening bracket, which fits the four requests coming from the
        // marked elements.
        EXPECT_FALSE(r->openBracket.empty());
    }
    Output out = LoadOutput(dir.File("out.pdf"));
    EXPECT_EQ(linktest::UriOf(*out.doc, kDollarLink), "http://y.example/plain$x");
    EXPECT_EQ(linktest::UriOf(*out.doc, kPageTwoLink), "http://z.example/two");
}

TEST(RebrandWorkflow, SignedProducerRewritesTheLinkRectangleText) {
    struct Case {
        const char* producer;
        bool signedProducer;
    };
    // A producer ending in ";1" counts as signed; one ending in ";0", or any other producer, does
    // not.
    const Case cases[] = {
        {"Kestrova:1234;1", true},
        {"Kestrova:1234;0", false},
        {"Some other producer", false},
    };
    for (const Case& c : cases) {
        CTempFolder dir;
        PackageSpec parts;
        parts.pdf = PartnerDocument(c.producer);
        CTestHost host;
        ASSERT_TRUE(host.Load(MakeProgram(parts))) << c.producer;
        EXPECT_EQ(host.workflow.IsSignedProducer(), c.signedProducer) << c.producer;
        const std::wstring aff = L"AFF42";
        host.workflow.EditValue(0, &aff);
        host.outputPath = dir.File("out.pdf");
        host.workflow.Rebrand();
        EXPECT_EQ(host.Pump(), kWorkerRebrand) << c.producer;
        EXPECT_TRUE(host.messages.empty()) << c.producer;
        int links = 0;
        // Only requests in annotations get "image" as their second text, and only under a signed
        // producer; text requests never do, and exactly two requests target annotations.
        for (const auto& r : host.workflow.GetRequests()) {
            if (r->inAnnotations) {
                ++links;
                EXPECT_EQ(r->secondText, c.signedProducer ? L"image" : L"") << c.producer;
            } else {
                EXPECT_EQ(r->secondText, L"") << c.producer << ": text requests have none";
            }
        }
        EXPECT_EQ(links, 2) << c.producer;
    }
}

// --- Progress ---------------------------------------------------------------

TEST(RebrandWorkflow, ProgressMapsEachStepOntoTheWholeRun) {
    CTempFolder dir;
    PackageSpec parts;
    parts.pdf = PartnerDocument();
    CTestHost host;
    ASSERT_TRUE(host.Load(MakeProgram(parts)));
    // Each report produced exactly one position.
    ASSERT_EQ(host.positions.size(), host.reportPercents.size());
    // The load: weight 1 for opening ("Starting" at 0 included), 10 for the
    // searches; 11 in all.
    EXPECT_EQ(host.reportPercents.front(), 0);
    EXPECT_EQ(host.positions.front(), 0);
    EXPECT_EQ(host.reportPercents.back(), 100);
    EXPECT_EQ(host.positions.back(), 100);

    struct Case {
        int percent;
        int position;
    };
    // After the load the search step's weights stay: (p * 10 + 100) / 11,
    // the percentage clamped to 0-100 and the result truncated.
    const Case afterLoad[] = {{-5, 9}, {0, 9}, {7, 15}, {45, 50}, {99, 99}, {100, 100}, {250, 100}};
    for (const Case& c : afterLoad) {
        host.positions.clear();
        // A report sent directly after the load still uses the load's weights; it is not
        // cancelled, so it returns true.
        EXPECT_TRUE(host.workflow.OnProgressMessage(L"x", c.percent));
        ASSERT_EQ(host.positions.size(), 1u);
        EXPECT_EQ(host.positions[0], c.position) << "load, " << c.percent << "%";
    }

    // The rebrand: weight 1 of 2, so its bar ends at one half.
    host.outputPath = dir.File("out.pdf");
    host.ResetRecords();
    host.workflow.Rebrand();
    EXPECT_EQ(host.Pump(), kWorkerRebrand);
    ASSERT_FALSE(host.positions.empty());
    EXPECT_EQ(host.positions.front(), 0);
    EXPECT_EQ(host.positions.back(), 50);
    for (size_t i = 0; i < host.positions.size(); ++i) {
        // Each rebrand position is the reported percent halved and truncated, so 99 gives 49.
        EXPECT_EQ(host.positions[i], host.reportPercents[i] / 2) << "report " << i;
    }
    // -1 is clamped to 0; 101 is clamped to 100, which gives 50.
    const Case afterRebrand[] = {{-1, 0}, {1, 0}, {99, 49}, {100, 50}, {101, 50}};
    for (const Case& c : afterRebrand) {
        host.positions.clear();
        host.workflow.OnProgressMessage(L"x", c.percent);
        EXPECT_EQ(host.positions.at(0), c.position) << "rebrand, " << c.percent << "%";
    }

    // The unbranded copy: weight 1 of 1, percent for percent.
    host.outputPath = dir.File("copy.pdf");
    host.ResetRecords();
    host.workflow.SaveUnbranded();
    EXPECT_EQ(host.Pump(), kWorkerSaveUnbranded);
    // With weight 1 of 1, positions equal the reported percents.
    EXPECT_EQ(host.positions, host.reportPercents);
    EXPECT_EQ(host.positions.back(), 100);
}

// --- Cancellation -------------------------------------------------------------

// Cancels at every report of every worker: with the "Cancel" button (the
// preview button while a worker runs) pressed while report N waits for its
// answer. No message follows; no output is left behind and an existing file
// stays as it was, unless the cancel came with the final "Done", when the
// file is already complete.
TEST(RebrandWorkflow, CancelAtEveryReport) {
    struct Package {
        const char* name;
        PackageSpec parts;
    };
    PackageSpec plain;
    plain.pdf = PartnerDocument();
    PackageSpec encrypted;
    encrypted.pdf = Encrypted(PartnerDocument(), "own", "usr");
    encrypted.encrypted = true;
    encrypted.owner = "own";
    encrypted.user = "usr";
    const Package packages[] = {{"plain", plain}, {"encrypted", encrypted}};

    for (const Package& p : packages) {
        const package_test::Bytes program = MakeProgram(p.parts);

        // The load: every cancelled load closes the program silently.
        int loadReports = 0;
        {
            CTestHost host;
            ASSERT_TRUE(host.Load(program)) << p.name;
            loadReports = host.reports;
        }
        // More than three reports, so the cancels fall at the start, in the middle and at the end
        // of the run.
        ASSERT_GT(loadReports, 3) << p.name;
        for (int n = 1; n <= loadReports; ++n) {
            CTestHost host;
            // Cancels once report n arrives; later reports must not reach the host.
            host.onReport = [&](int number, const std::wstring&, int) {
                if (number == n) {
                    host.workflow.SaveUnbranded();  // "Cancel"
                }
            };
            ASSERT_TRUE(host.Start(program));
            EXPECT_EQ(host.Pump(), kWorkerLoad);
            EXPECT_EQ(host.reports, n) << p.name << " load, cancelled at " << n;
            EXPECT_TRUE(host.messages.empty()) << p.name << " load, cancelled at " << n;
            EXPECT_EQ(host.closes, 1) << p.name << " load, cancelled at " << n;
            EXPECT_EQ(host.workflow.GetUiState(), kUiNoDocument);
        }

        // The two output workers, over no file and over an existing one.
        for (const EWorkerKind kind : {kWorkerRebrand, kWorkerSaveUnbranded}) {
            const char* what = kind == kWorkerRebrand ? "rebrand" : "unbranded copy";
            CTempFolder dir;
            CTestHost host;
            ASSERT_TRUE(host.Load(program)) << p.name;
            const std::wstring aff = L"AFF42";
            host.workflow.EditValue(0, &aff);
            // Starts the chosen worker and pumps it to completion.
            auto run = [&]() {
                if (kind == kWorkerRebrand) {
                    host.workflow.Rebrand();
                } else {
                    host.workflow.SaveUnbranded();
                }
                EXPECT_EQ(host.Pump(), kind);
            };
            // A counting run with no cancel; its file is removed afterwards so it cannot appear in
            // Files().
            host.outputPath = dir.File("count.pdf");
            host.ResetRecords();
            run();
            const int total = host.reports;
            ASSERT_GT(total, 3) << p.name << " " << what;
            ASSERT_TRUE(host.messages.empty()) << p.name << " " << what;
            fs::remove(host.outputPath);

            // Each report is tried twice: once over no file and once over an existing one.
            for (int n = 1; n <= total; ++n) {
                for (const bool existing : {false, true}) {
                    const std::string at = std::string(p.name) + " " + what + ", cancelled at " +
                                           std::to_string(n) + " of " + std::to_string(total) +
                                           (existing ? " over a file" : "");
                    host.outputPath = dir.File("out.pdf");
                    fs::remove(host.outputPath);
                    if (existing) {
                        WriteFile(host.outputPath, kOldContent);
                    }
                    host.ResetRecords();
                    // n is captured by reference, so the cancel lands at this pass's report.
                    host.onReport = [&](int number, const std::wstring&, int) {
                        if (number == n) {
                            host.workflow.SaveUnbranded();  // "Cancel"
                        }
                    };
                    run();
                    // Cleared after the run so that no later report can cancel anything.
                    host.onReport = nullptr;
                    EXPECT_EQ(host.reports, n) << at << ": no report after the cancel";
                    EXPECT_TRUE(host.messages.empty()) << at;
                    EXPECT_EQ(host.closes, 0) << at;
                    EXPECT_EQ(host.workflow.GetUiState(), kUiReady) << at;
                    EXPECT_TRUE(dir.Log().empty()) << at;
                    // Before the last report, the output is either absent or still the older file;
                    // at the last one, the file is already complete and valid.
                    if (n < total) {
                        if (existing) {
                            EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.pdf"}) << at;
                            EXPECT_EQ(ReadFile(host.outputPath), kOldContent) << at;
                        } else {
                            EXPECT_TRUE(dir.Files().empty()) << at;
                        }
                    } else {
                        // "Done": the file was complete before the cancel.
                        EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.pdf"}) << at;
                        doctest::ExpectValidOutput(ReadFile(host.outputPath), p.parts.encrypted);
                    }
                }
            }
        }
    }
}

TEST(RebrandWorkflow, CancelAndExit) {
    PackageSpec parts;
    parts.pdf = PartnerDocument();
    const package_test::Bytes program = MakeProgram(parts);

    // During the load: "Yes" closes the program without a message.
    {
        CTestHost host;
        // At report 2, RequestClose asks the question and returns false; with the default answer
        // Yes, the close comes once the load completes, with no further report and no message.
        host.onReport = [&](int number, const std::wstring&, int) {
            if (number == 2) {
                EXPECT_FALSE(host.workflow.RequestClose()) << "the window stays open for now";
            }
        };
        ASSERT_TRUE(host.Start(program));
        EXPECT_EQ(host.Pump(), kWorkerLoad);
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0],
                  LoadUiString(kTextCancelAndExit) + L"|" + LoadUiString(kTextWarningCaption));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.closes, 1);
        EXPECT_EQ(host.reports, 2);
    }

    // The load ends, and is joined, while the question is open: "Yes" closes
    // at once, since no completion is left to do it.
    {
        CTestHost host;
        ASSERT_TRUE(host.Start(program));
        // onQuestion pumps the load to completion while the question is open, so RequestClose has
        // nothing left to wait for and returns true.
        host.onQuestion = [&]() { EXPECT_EQ(host.Pump(), kWorkerLoad); };
        EXPECT_TRUE(host.workflow.RequestClose());
        EXPECT_FALSE(host.workflow.IsWorkerRunning());
        EXPECT_TRUE(host.messages.empty());
    }

    // During a rebrand: "No" lets it finish; "Yes" stops it and closes.
    for (const bool yes : {false, true}) {
        CTempFolder dir;
        CTestHost host;
        ASSERT_TRUE(host.Load(program));
        // With no worker running, RequestClose returns true at once and asks nothing.
        EXPECT_TRUE(host.workflow.RequestClose()) << "no worker: the window closes";
        EXPECT_TRUE(host.questions.empty());
        host.answerYes = yes;
        host.outputPath = dir.File("out.pdf");
        host.ResetRecords();
        // The close is requested at the rebrand's third report.
        host.onReport = [&](int number, const std::wstring&, int) {
            if (number == 3) {
                EXPECT_FALSE(host.workflow.RequestClose());
            }
        };
        host.workflow.Rebrand();
        EXPECT_EQ(host.Pump(), kWorkerRebrand);
        EXPECT_EQ(host.questions.size(), 1u);
        EXPECT_TRUE(host.messages.empty()) << yes;
        EXPECT_EQ(host.closes, yes ? 1 : 0);
        // "No" lets the rebrand finish and write the file; "Yes" stops it, leaving no output.
        EXPECT_EQ(fs::exists(host.outputPath), !yes);
    }
}

// --- Log ----------------------------------------------------------------------

TEST(RebrandWorkflow, TwoFailedRunsLeaveTwoLogEntries) {
    CTempFolder dir;
    PackageSpec parts;
    // The empty default after "$" makes every rebrand fail, so two runs give two log entries.
    parts.pdf = TextDocument("Code -8-SAVE$-8-");
    // Logged in the ANSI code page: "é" as one byte, a character it lacks as "?".
    parts.fileName = std::wstring(L"Caf\u00E9") + static_cast<wchar_t>(0x4E2D) + L".pdf";
    CTestHost host;
    ASSERT_TRUE(host.Load(MakeProgram(parts)));
    host.outputPath = dir.File("out.pdf");
    for (int run = 0; run < 2; ++run) {
        host.workflow.Rebrand();
        EXPECT_EQ(host.Pump(), kWorkerRebrand);
    }
    ASSERT_EQ(host.messages.size(), 2u);
    const std::string failure = host.workflow.GetLastFailure();
    ASSERT_FALSE(failure.empty());
    EXPECT_NE(failure.find(" : "), std::string::npos) << "location : message";

    const std::string log = dir.Log();
    std::vector<std::string> entries;
    // Splits the log at each blank line; an entry without one fails the assertion.
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find("\r\n\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every entry ends with an empty line: " << log;
        entries.push_back(log.substr(at, end - at));
        at = end + 4;
    }
    ASSERT_EQ(entries.size(), 2u) << log;
    for (const std::string& entry : entries) {
        // "Www Mmm dd hh:mm:ss yyyy", the name, the failure.
        const size_t first = entry.find("\r\n");
        ASSERT_EQ(first, 24u) << entry;
        // Each entry holds the file name as converted, then the same failure text.
        EXPECT_EQ(entry.substr(first + 2), "Caf\xE9?.pdf\r\n" + failure);
    }
    // Neither failed run left an output file.
    EXPECT_FALSE(fs::exists(host.outputPath));
}

}  // namespace
