// The rebrandable elements of a document as the user edits them: the fixed
// searches the workflow runs, the filter by the package's selection flags,
// one element per result with its value, initial value and default, groups
// of elements with equal text, the list rows with their sort orders, and the
// replacement requests a rebrand applies. Independent of any window: the
// main window shows the rows, the command-line program prints them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/document/Search.h"

// The three searches, in order: marked by "-8-"/"-8-", marked by
// "8-"/"-8" (both in page text and links), and whole link URIs and URLs.
std::vector<CPdfSearchRequest> WorkflowSearchRequests();

// Keeps every marked result (found with markers). The unmarked ones are
// counted in order: the k-th stays when flag k exists and is set.
void FilterResults(CPdfSearchResults& results, const std::vector<bool>& keepFlags);
// How many unmarked results FilterResults can keep at most: up to the last
// set flag. A search needs to make no more of them.
size_t UnmarkedResultsKept(const std::vector<bool>& keepFlags);

// Whether a document's Producer says it was signed: "Kestrova:" followed by
// a decimal integer, ";" and a non-zero digit (the program reads it with the
// C format "Kestrova:%I64d;%1u").
bool IsSignedProducer(const std::string& producer);

enum EElementKind {
    kElementText = 0,  // marked page text (any other result)
    kElementUrl = 1,   // plain-text URL (CPlainTextHyperlink)
    kElementLink = 2,  // link annotation (CAnnotatedHyperlink)
};

struct ElementItem {
    const CPdfSearchResult* result = nullptr;  // not owned
    // -1 for the first element with its text; else that element's index.
    int groupLeader = -1;
    std::wstring value;
    std::wstring initialValue;
    // The replacement used when the value is left unchanged.
    std::wstring defaultValue;
    int kind = kElementText;
    bool marked = false;

    bool IsLeader() const { return groupLeader < 0; }
    bool IsChanged() const { return value != initialValue; }
};

// Sort orders of the list: page, kind or value, each ascending (even) or
// descending (odd); ties by element index in the same direction.
enum ESortOrder {
    kSortPageUp = 0,
    kSortPageDown = 1,
    kSortKindUp = 2,
    kSortKindDown = 3,
    kSortValueUp = 4,
    kSortValueDown = 5,
};

// List columns whose headers sort.
enum EListColumn {
    kColumnValue = 0,
    kColumnKind = 1,
    kColumnPage = 2,
};

class CElementModel {
public:
    // One element per result, in results order; the results must outlive
    // every use of the model. Rows are filled and sorted.
    void Build(const CPdfSearchResults& results);
    void Clear();

    int GetCount() const { return static_cast<int>(m_elements.size()); }
    const ElementItem& GetElement(int index) const {
        return m_elements[static_cast<size_t>(index)];
    }
    const std::vector<ElementItem>& GetElements() const { return m_elements; }

    // The list rows: element indices in display order. With duplicates
    // hidden only group leaders have rows.
    const std::vector<int>& GetRows() const { return m_rows; }

    bool GetHideDuplicates() const { return m_hideDuplicates; }
    // On: every group member takes its leader's value and loses its row.
    // Off: the members get rows again and the rows are sorted.
    void SetHideDuplicates(bool on);

    int GetSortOrder() const { return m_sortOrder; }
    // Orders outside 0-5 count as 0.
    void SetSortOrder(int order);
    // The order a click on `column`'s header selects: the same column again
    // turns the direction, another column starts ascending.
    static int NextSortOrder(int current, int column);
    void Sort();

    // The user's new value for element `index`. With duplicates hidden a
    // group leader carries its group. Returns whether the rows must be
    // sorted again (sorted by value).
    bool EditValue(int index, const std::wstring& value);
    // Every value back to its initial value; rows filled again and sorted.
    void ResetValues();

    // The text that replaces element `index`: its value, or its default
    // when the value is unchanged.
    std::wstring ReplacementOf(int index) const;
    // One request per element whose replacement differs from its found
    // text, in element order. For a signed document each link request also
    // rewrites the page text inside the link rectangle (secondText).
    CPdfReplacementRequests BuildRequests(bool signedProducer) const;
    // The request of element `index` as BuildRequests makes it, or null when
    // the element is left as it is.
    std::unique_ptr<CPdfReplacementRequest> BuildRequest(int index, bool signedProducer) const;

private:
    void FillRows();

    std::vector<ElementItem> m_elements;
    std::vector<int> m_rows;
    bool m_hideDuplicates = true;
    int m_sortOrder = kSortPageUp;
};
