// The element model of the rebranding workflow.
#include "app/ElementModel.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <utility>

namespace {

bool IsMarked(const CPdfSearchResult& result) {
    return !result.openBracket.empty() || !result.closeBracket.empty();
}

int KindOf(const CPdfSearchResult& result) {
    if (dynamic_cast<const CAnnotatedHyperlink*>(&result) != nullptr) {
        return kElementLink;
    }
    if (dynamic_cast<const CPlainTextHyperlink*>(&result) != nullptr) {
        return kElementUrl;
    }
    return kElementText;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<CPdfSearchRequest> WorkflowSearchRequests() {
    std::vector<CPdfSearchRequest> requests(3);
    requests[0].openBracket = "-8-";
    requests[0].closeBracket = "-8-";
    requests[0].scope = kScopeAll;
    requests[1].openBracket = "8-";
    requests[1].closeBracket = "-8";
    requests[1].scope = kScopeAll;
    requests[2].scope = kScopeHyperlinks;
    return requests;
}

void FilterResults(CPdfSearchResults& results, const std::vector<bool>& keepFlags) {
    CPdfSearchResults kept;
    kept.reserve(results.size());
    size_t k = 0;
    for (auto& result : results) {
        if (result == nullptr) {
            continue;
        }
        if (IsMarked(*result)) {
            kept.push_back(std::move(result));
            continue;
        }
        if (k < keepFlags.size() && keepFlags[k]) {
            kept.push_back(std::move(result));
        }
        ++k;
    }
    results.swap(kept);
}

size_t UnmarkedResultsKept(const std::vector<bool>& keepFlags) {
    size_t kept = keepFlags.size();
    while (kept > 0 && !keepFlags[kept - 1]) {
        --kept;
    }
    return kept;
}

bool IsSignedProducer(const std::string& producer) {
    static const std::string kPrefix = "Kestrova:";
    if (producer.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    size_t i = kPrefix.size();
    // %I64d: white space, a sign, at least one digit.
    while (i < producer.size() && IsSpace(producer[i])) {
        ++i;
    }
    if (i < producer.size() && (producer[i] == '+' || producer[i] == '-')) {
        ++i;
    }
    const size_t digits = i;
    while (i < producer.size() && IsDigit(producer[i])) {
        ++i;
    }
    if (i == digits || i >= producer.size() || producer[i] != ';') {
        return false;
    }
    ++i;
    // %1u: white space, then one character, which must be a digit.
    while (i < producer.size() && IsSpace(producer[i])) {
        ++i;
    }
    return i < producer.size() && IsDigit(producer[i]) && producer[i] != '0';
}

void CElementModel::Clear() {
    // The storage goes too: a cleared model holds no memory.
    std::vector<ElementItem>().swap(m_elements);
    std::vector<int>().swap(m_rows);
}

void CElementModel::Build(const CPdfSearchResults& results) {
    Clear();
    // One element per result: the storage is taken once (growing it would
    // hold the old and the new storage at once, twice the list at the end).
    m_elements.reserve(results.size());
    std::map<std::wstring, int> firstWithText;
    for (const auto& result : results) {
        if (result == nullptr) {
            continue;
        }
        ElementItem item;
        item.result = result.get();
        item.kind = KindOf(*result);
        item.marked = IsMarked(*result);
        const std::wstring& text = result->text;
        item.value = text;
        item.defaultValue = text;
        if (item.marked) {
            // "value$default": the user sees the part before the first "$"
            // and, leaving it, gets the part behind it.
            const size_t dollar = text.find(L'$');
            if (dollar != std::wstring::npos) {
                item.value = text.substr(0, dollar);
                item.defaultValue = text.substr(dollar + 1);
            }
        }
        item.initialValue = item.value;
        const int index = static_cast<int>(m_elements.size());
        const auto found = firstWithText.emplace(text, index);
        item.groupLeader = found.second ? -1 : found.first->second;
        m_elements.push_back(std::move(item));
    }
    FillRows();
    Sort();
}

void CElementModel::FillRows() {
    m_rows.clear();
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_hideDuplicates || m_elements[i].IsLeader()) {
            m_rows.push_back(static_cast<int>(i));
        }
    }
}

void CElementModel::SetHideDuplicates(bool on) {
    m_hideDuplicates = on;
    if (on) {
        // Last row first: deleting a row moves every row behind it.
        for (size_t row = m_rows.size(); row-- > 0;) {
            ElementItem& element = m_elements[static_cast<size_t>(m_rows[row])];
            if (element.IsLeader()) {
                continue;
            }
            element.value = m_elements[static_cast<size_t>(element.groupLeader)].value;
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
        }
        return;
    }
    // Members shown already (there are none while duplicates were hidden)
    // are not listed twice.
    std::vector<bool> shown(m_elements.size(), false);
    for (int index : m_rows) {
        shown[static_cast<size_t>(index)] = true;
    }
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (!m_elements[i].IsLeader() && !shown[i]) {
            m_rows.push_back(static_cast<int>(i));
        }
    }
    Sort();
}

void CElementModel::SetSortOrder(int order) {
    m_sortOrder = (order >= kSortPageUp && order <= kSortValueDown) ? order : kSortPageUp;
    Sort();
}

int CElementModel::NextSortOrder(int current, int column) {
    switch (column) {
    case kColumnValue:
        return current == kSortValueUp ? kSortValueDown : kSortValueUp;
    case kColumnKind:
        return current == kSortKindUp ? kSortKindDown : kSortKindUp;
    case kColumnPage:
        return current == kSortPageUp ? kSortPageDown : kSortPageUp;
    default:
        return current;
    }
}

void CElementModel::Sort() {
    const int order = m_sortOrder;
    const bool descending = (order % 2) == 1;
    const auto& elements = m_elements;
    // -1, 0 or 1 by the order's key.
    const auto compareKey = [&](const ElementItem& a, const ElementItem& b) -> int {
        switch (order / 2) {
        case 0: {
            const int pa = a.result != nullptr ? a.result->page : 0;
            const int pb = b.result != nullptr ? b.result->page : 0;
            return pa < pb ? -1 : (pa > pb ? 1 : 0);
        }
        case 1:
            return a.kind < b.kind ? -1 : (a.kind > b.kind ? 1 : 0);
        default: {
            const int c = a.value.compare(b.value);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        }
    };
    std::sort(m_rows.begin(), m_rows.end(), [&](int x, int y) {
        int c = compareKey(elements[static_cast<size_t>(x)], elements[static_cast<size_t>(y)]);
        if (c == 0) {
            c = x < y ? -1 : (x > y ? 1 : 0);
        }
        return descending ? c > 0 : c < 0;
    });
}

bool CElementModel::EditValue(int index, const std::wstring& value) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    ElementItem& element = m_elements[static_cast<size_t>(index)];
    element.value = value;
    if (m_hideDuplicates && element.IsLeader()) {
        for (ElementItem& member : m_elements) {
            if (member.groupLeader == index) {
                member.value = value;
            }
        }
    }
    return m_sortOrder == kSortValueUp || m_sortOrder == kSortValueDown;
}

void CElementModel::ResetValues() {
    if (m_elements.empty()) {
        return;
    }
    for (ElementItem& element : m_elements) {
        element.value = element.initialValue;
    }
    FillRows();
    Sort();
}

std::wstring CElementModel::ReplacementOf(int index) const {
    const ElementItem& element = m_elements[static_cast<size_t>(index)];
    return element.value == element.initialValue ? element.defaultValue : element.value;
}

std::unique_ptr<CPdfReplacementRequest> CElementModel::BuildRequest(int index,
                                                                    bool signedProducer) const {
    const ElementItem& element = m_elements[static_cast<size_t>(index)];
    if (element.result == nullptr) {
        return nullptr;
    }
    std::wstring replacement = ReplacementOf(index);
    if (replacement == element.result->text) {
        return nullptr;
    }
    auto request = std::make_unique<CPdfReplacementRequest>(*element.result);
    request->replacement = std::move(replacement);
    if (signedProducer) {
        if (const auto* link = dynamic_cast<const CAnnotatedHyperlink*>(element.result)) {
            request->secondText = link->rectText;
        }
    }
    return request;
}

CPdfReplacementRequests CElementModel::BuildRequests(bool signedProducer) const {
    CPdfReplacementRequests requests;
    for (int i = 0; i < GetCount(); ++i) {
        if (auto request = BuildRequest(i, signedProducer)) {
            requests.push_back(std::move(request));
        }
    }
    return requests;
}
