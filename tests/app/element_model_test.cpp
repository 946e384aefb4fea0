// The element model: the fixed searches, the filter by selection flags,
// elements with values, defaults and duplicate groups, editing, sorting and
// the replacement requests of a rebrand.
#include "app/ElementModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document/PdfDocument.h"
#include "pdf/objects/PdfExcpt.h"
#include "tests/pdf/document/link_test_util.h"

namespace {

// A result of `kind` ('T' marked page text, 'L' link, 'U' plain-text URL);
// `marked` gives it the "-8-" markers.
std::unique_ptr<CPdfSearchResult> Result(char kind, const std::wstring& text, int page,
                                         bool marked = true, int id = 0) {
    std::unique_ptr<CPdfSearchResult> r;
    if (kind == 'L') {
        auto link = std::make_unique<CAnnotatedHyperlink>();
        link->rectText = L"image";
        link->rectFlag = -1;
        link->annotations = {id};
        r = std::move(link);
        r->scope = kScopeHyperlinks;
    } else if (kind == 'U') {
        r = std::make_unique<CPlainTextHyperlink>();
        r->scope = kScopeHyperlinks;
    } else {
        r = std::make_unique<CHyperlinkResult>();
        r->scope = kScopeText;
    }
    r->text = text;
    r->page = page;
    r->ids = {id};
    if (marked) {
        r->openBracket = L"-8-";
        r->closeBracket = L"-8-";
    }
    return r;
}

std::vector<std::wstring> Values(const CElementModel& model) {
    std::vector<std::wstring> out;
    for (const ElementItem& e : model.GetElements()) {
        out.push_back(e.value);
    }
    return out;
}

TEST(ElementModel, WorkflowSearchRequests) {
    const std::vector<CPdfSearchRequest> requests = WorkflowSearchRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].openBracket, "-8-");
    EXPECT_EQ(requests[0].closeBracket, "-8-");
    EXPECT_EQ(requests[0].scope, kScopeAll);
    EXPECT_EQ(requests[1].openBracket, "8-");
    EXPECT_EQ(requests[1].closeBracket, "-8");
    EXPECT_EQ(requests[1].scope, kScopeAll);
    EXPECT_TRUE(requests[2].openBracket.empty() && requests[2].closeBracket.empty());
    EXPECT_EQ(requests[2].scope, kScopeHyperlinks);
    for (const CPdfSearchRequest& r : requests) {
        EXPECT_EQ(r.page, 0) << "every page";
        EXPECT_EQ(r.reservedValue, 1);
    }
}

TEST(ElementModel, FilterBySelectionFlags) {
    struct Case {
        const char* name;
        std::vector<bool> flags;
        std::vector<std::wstring> kept;
        size_t keepable;  // UnmarkedResultsKept
    };
    // Results: m1 (marked), u1, u2, m2 (marked), u3.
    const Case cases[] = {
        {"all clear: only marked results", {false, false, false}, {L"m1", L"m2"}, 0},
        {"no flags at all", {}, {L"m1", L"m2"}, 0},
        {"flags count unmarked results only", {true, false, true}, {L"m1", L"u1", L"m2", L"u3"},
         3},
        {"fewer flags than unmarked results", {false, true}, {L"m1", L"u2", L"m2"}, 2},
        {"all set", {true, true, true, true}, {L"m1", L"u1", L"u2", L"m2", L"u3"}, 4},
    };
    for (const Case& c : cases) {
        CPdfSearchResults results;
        results.push_back(Result('T', L"m1", 1));
        results.push_back(Result('L', L"u1", 1, false));
        results.push_back(Result('L', L"u2", 1, false));
        results.push_back(Result('L', L"m2", 2));
        results.push_back(Result('U', L"u3", 2, false));
        FilterResults(results, c.flags);
        std::vector<std::wstring> kept;
        for (const auto& r : results) {
            kept.push_back(r->text);
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(UnmarkedResultsKept(c.flags), c.keepable) << c.name;
    }
}

// A search told how many unmarked results the filter can keep makes no
// more of them, and the filtered list is the same as without the limit.
TEST(ElementModel, SearchMakesOnlyTheUnmarkedResultsTheFilterCanKeep) {
    using linktest::Link;
    using linktest::Page;
    const linktest::Built b = linktest::BuildDocument(
        {Page("BT /F1 12 Tf 72 700 Td (-8-t1-8-) Tj ET",
              {Link("(http://u1/)"), Link("(http://x/-8-m1-8-)"), Link("(http://u2/)")}),
         Page("BT ET", {Link("(http://u3/)"), Link("(http://u4/8-m2-8)")})});
    auto search = [&](const std::vector<bool>& flags, bool limited, size_t& unmarked) {
        CPdfDocument doc;
        doctest::LoadString(doc, b.file);
        if (limited) {
            doc.SetUnmarkedResultLimit(UnmarkedResultsKept(flags));
        }
        CPdfSearchResults results;
        EXPECT_TRUE(doc.Search(results, WorkflowSearchRequests(), false));
        unmarked = 0;
        for (const auto& r : results) {
            if (r->openBracket.empty() && r->closeBracket.empty()) {
                ++unmarked;
            }
        }
        FilterResults(results, flags);
        std::vector<std::wstring> out;
        for (const auto& r : results) {
            out.push_back(r->text + L" p" + std::to_wstring(r->page));
        }
        return out;
    };
    const std::vector<std::vector<bool>> flagSets = {
        {}, {false, false}, {true}, {false, true, false}, {false, false, false, true},
        {true, true, true, true, true, true, true, true}};
    for (const std::vector<bool>& flags : flagSets) {
        size_t all = 0;
        size_t made = 0;
        const std::vector<std::wstring> full = search(flags, false, all);
        const std::vector<std::wstring> limited = search(flags, true, made);
        EXPECT_EQ(limited, full) << flags.size();
        EXPECT_EQ(all, 5u) << "four whole link URIs and the one with two markers";
        EXPECT_EQ(made, std::min(all, UnmarkedResultsKept(flags))) << flags.size();
    }
}

TEST(ElementModel, SignedProducer) {
    struct Case {
        std::string producer;
        bool want;
    };
    const Case cases[] = {
        {"Kestrova:1234;1", true},  {"Kestrova:-5;7", true},
        {"Kestrova: 99; 3", true},  {"Kestrova:1234;12", true},  // one digit is read
        {"Kestrova:1234;0", false}, {"Kestrova:1234;", false},
        {"Kestrova:;1", false},     {"Kestrova:abc;1", false},
        {"Kestrova:12,1", false},   {"kestrova:12;1", false},
        {"Some Producer", false},   {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSignedProducer(c.producer), c.want) << c.producer;
    }
}

TEST(ElementModel, BuildingTheElements) {
    CPdfSearchResults results;
    results.push_back(Result('T', L"aff$default", 1));
    results.push_back(Result('L', L"http://x/?a=$1", 1, false));  // unmarked: "$" stays
    results.push_back(Result('U', L"www.x.com", 2, false));
    results.push_back(Result('L', L"last$", 2));
    results.push_back(Result('T', L"aff$default", 3));  // same text as element 0
    results.push_back(Result('L', L"plain", 3));
    results.push_back(Result('T', L"aff$default", 4));
    CElementModel model;
    model.Build(results);
    struct Want {
        int kind;
        bool marked;
        std::wstring value;
        std::wstring defaultValue;
        int leader;
    };
    const Want want[] = {
        {kElementText, true, L"aff", L"default", -1},
        {kElementLink, false, L"http://x/?a=$1", L"http://x/?a=$1", -1},
        {kElementUrl, false, L"www.x.com", L"www.x.com", -1},
        {kElementLink, true, L"last", L"", -1},
        {kElementText, true, L"aff", L"default", 0},
        {kElementLink, true, L"plain", L"plain", -1},
        {kElementText, true, L"aff", L"default", 0},
    };
    ASSERT_EQ(model.GetCount(), 7);
    for (int i = 0; i < model.GetCount(); ++i) {
        const ElementItem& e = model.GetElement(i);
        const Want& w = want[i];
        EXPECT_EQ(e.result, results[static_cast<size_t>(i)].get()) << i;
        EXPECT_EQ(e.kind, w.kind) << i;
        EXPECT_EQ(e.marked, w.marked) << i;
        EXPECT_EQ(e.value, w.value) << i;
        EXPECT_EQ(e.initialValue, w.value) << i;
        EXPECT_EQ(e.defaultValue, w.defaultValue) << i;
        EXPECT_EQ(e.groupLeader, w.leader) << i;
        EXPECT_FALSE(e.IsChanged()) << i;
    }
    // Duplicates hidden at first: group members have no rows.
    EXPECT_TRUE(model.GetHideDuplicates());
    EXPECT_EQ(model.GetRows(), (std::vector<int>{0, 1, 2, 3, 5}));
}

// Elements: 0 "a" p2, 1 "b" p1, 2 "a" p1 (member of 0), 3 "c" p3, 4 "a" p3
// (member of 0), 5 "b" p2 (member of 1).
CPdfSearchResults GroupResults() {
    CPdfSearchResults results;
    results.push_back(Result('T', L"a", 2));
    results.push_back(Result('L', L"b", 1));
    results.push_back(Result('T', L"a", 1));
    results.push_back(Result('U', L"c", 3));
    results.push_back(Result('T', L"a", 3));
    results.push_back(Result('L', L"b", 2));
    return results;
}

TEST(ElementModel, EditingWithAndWithoutHiddenDuplicates) {
    const CPdfSearchResults results = GroupResults();
    CElementModel model;
    model.Build(results);

    // Hidden duplicates: the leader carries its group.
    EXPECT_FALSE(model.EditValue(0, L"A"));
    EXPECT_EQ(Values(model), (std::vector<std::wstring>{L"A", L"b", L"A", L"c", L"A", L"b"}));
    EXPECT_TRUE(model.GetElement(2).IsChanged());

    // Shown duplicates: one element only, its row appears again.
    model.SetHideDuplicates(false);
    EXPECT_EQ(model.GetRows().size(), 6u);
    model.EditValue(2, L"x");
    model.EditValue(1, L"B");
    EXPECT_EQ(Values(model), (std::vector<std::wstring>{L"A", L"B", L"x", L"c", L"A", L"b"}));

    // Hiding again overwrites every member with its leader's value and
    // removes every member row, even with members next to each other.
    model.SetSortOrder(kSortPageUp);
    model.SetHideDuplicates(true);
    EXPECT_EQ(Values(model), (std::vector<std::wstring>{L"A", L"B", L"A", L"c", L"A", L"B"}));
    EXPECT_EQ(model.GetRows(), (std::vector<int>{1, 0, 3}));

    // Reset: initial values, rows filled again and sorted.
    model.ResetValues();
    EXPECT_EQ(Values(model), (std::vector<std::wstring>{L"a", L"b", L"a", L"c", L"a", L"b"}));
    EXPECT_EQ(model.GetRows(), (std::vector<int>{1, 0, 3}));
    // Out of range edits change nothing.
    EXPECT_FALSE(model.EditValue(6, L"z"));
    EXPECT_FALSE(model.EditValue(-1, L"z"));
}

TEST(ElementModel, EditAsksForAResortWhenSortedByValue) {
    const CPdfSearchResults results = GroupResults();
    CElementModel model;
    model.Build(results);
    for (int order = 0; order <= 5; ++order) {
        model.SetSortOrder(order);
        EXPECT_EQ(model.EditValue(3, L"q"), order == kSortValueUp || order == kSortValueDown)
            << order;
    }
}

TEST(ElementModel, SortOrders) {
    const CPdfSearchResults results = GroupResults();
    CElementModel model;
    model.Build(results);
    model.SetHideDuplicates(false);
    model.EditValue(3, L"B");  // values: a b a B a b
    struct Case {
        int order;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {kSortPageUp, {1, 2, 0, 5, 3, 4}},    // pages 1 1 2 2 3 3, ties by index
        {kSortPageDown, {4, 3, 5, 0, 2, 1}},  // ties by index, descending too
        {kSortKindUp, {0, 2, 4, 3, 1, 5}},    // text 0, URL 1, link 2
        {kSortKindDown, {5, 1, 3, 4, 2, 0}},
        {kSortValueUp, {3, 0, 2, 4, 1, 5}},  // "B" < "a" < "b" (code unit order)
        {kSortValueDown, {5, 1, 4, 2, 0, 3}},
        {17, {1, 2, 0, 5, 3, 4}},  // unknown orders sort by page
    };
    for (const Case& c : cases) {
        model.SetSortOrder(c.order);
        EXPECT_EQ(model.GetRows(), c.rows) << c.order;
    }
}

TEST(ElementModel, HeaderClicksTurnTheDirection) {
    struct Case {
        int current;
        int column;
        int want;
    };
    const Case cases[] = {
        {kSortPageUp, kColumnPage, kSortPageDown},    {kSortPageDown, kColumnPage, kSortPageUp},
        {kSortValueUp, kColumnPage, kSortPageUp},     {kSortKindUp, kColumnKind, kSortKindDown},
        {kSortPageDown, kColumnKind, kSortKindUp},    {kSortValueUp, kColumnValue, kSortValueDown},
        {kSortValueDown, kColumnValue, kSortValueUp}, {kSortKindDown, kColumnValue, kSortValueUp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CElementModel::NextSortOrder(c.current, c.column), c.want)
            << c.current << " " << c.column;
    }
}

TEST(ElementModel, RebrandRequests) {
    CPdfSearchResults results;
    results.push_back(Result('T', L"aff$dflt", 1, true, 10));   // 0 unchanged: its default
    results.push_back(Result('L', L"id", 1, true, 7));          // 1 edited
    results.push_back(Result('L', L"http://u/", 2, false, 8));  // 2 unmarked, unchanged: none
    results.push_back(Result('T', L"same", 2, true, 11));       // 3 edited back to its text: none
    results.push_back(Result('U', L"www.x", 3, false, 12));     // 4 edited
    results.push_back(Result('T', L"nodefault", 3, true, 13));  // 5 unchanged, no "$": none
    CElementModel model;
    model.Build(results);
    model.EditValue(1, L"my-id");
    model.EditValue(3, L"changed");
    model.EditValue(3, L"same");
    model.EditValue(4, L"www.y");

    for (bool signedProducer : {false, true}) {
        const CPdfReplacementRequests requests = model.BuildRequests(signedProducer);
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0]->text, L"aff$dflt");
        EXPECT_EQ(requests[0]->replacement, L"dflt");
        EXPECT_EQ(requests[0]->ids, std::vector<int>{10});
        EXPECT_TRUE(requests[0]->secondText.empty());
        EXPECT_EQ(requests[1]->replacement, L"my-id");
        EXPECT_TRUE(requests[1]->inAnnotations);
        EXPECT_EQ(requests[1]->annotations, std::vector<int>{7});
        EXPECT_EQ(requests[1]->thirdText, L"image");
        EXPECT_EQ(requests[1]->secondText, signedProducer ? L"image" : L"");
        EXPECT_EQ(requests[2]->replacement, L"www.y");
        EXPECT_TRUE(requests[2]->inText);
        EXPECT_TRUE(requests[2]->secondText.empty());
    }
}

TEST(ElementModel, DollarAtTheEndFailsTheRebrand) {
    // Left unchanged, "value$" gives an empty replacement, which the
    // document refuses before changing anything.
    CPdfSearchResults results;
    results.push_back(Result('T', L"value$", 1));
    CElementModel model;
    model.Build(results);
    EXPECT_EQ(model.GetElement(0).value, L"value");
    const CPdfReplacementRequests requests = model.BuildRequests(false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]->replacement.empty());
    CPdfDocument doc;
    CPdfReplacementRequests validated;
    try {
        doc.CheckeReplacementRequest(requests, validated);
        ADD_FAILURE() << "no error";
    } catch (const PdfExcpt& e) {
        EXPECT_EQ(e.GetMessage(), "Invalid request - original or replacement string is undefined");
    }
}

}  // namespace
