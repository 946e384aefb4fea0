// CPdfContentStream: the operator list, its rendering, and the processing run
// (page, resources, fonts, graphics state stack, shown strings).
#include "pdf/content/ContentStream.h"

#include <unordered_set>

#include "pdf/content/Font.h"

namespace {

constexpr const char* kProcessLocation = "CPdfContentStream::ProcessedContent";

// /Parent links followed to find inherited /Resources (ISO 32000-1 7.7.3.4).
constexpr int kMaxInheritanceHops = 256;

// The page's /Resources entry, or the nearest ancestor's (the attribute is
// inheritable); null when none of them has one.
IPdfObject* FindResourcesEntry(IPdfContentSource* source, CPdfDictionary* page) {
    // The visited set makes a /Parent cycle end the search with null instead of looping, and the
    // hop bound also stops an acyclic chain: hops 0 to 256 examine at most 257 dictionaries, the
    // page included.
    std::unordered_set<const CPdfDictionary*> visited;
    CPdfDictionary* node = page;
    for (int hop = 0; node != nullptr && hop <= kMaxInheritanceHops; ++hop) {
        if (!visited.insert(node).second) {
            return nullptr;
        }
        // The nearest entry wins even if it does not resolve to a dictionary; ReadPageResources
        // then throws its third error rather than looking further up.
        if (IPdfObject* entry = node->Get("Resources")) {
            return entry;
        }
        // A null result here ends the loop, which then reports no entry.
        node = ResolveAs<CPdfDictionary>(source, node->Get("Parent"));
    }
    return nullptr;
}

// The rotation and fonts of page `pageNumber` of `source`.
void ReadPageResources(IPdfContentSource* source, int pageNumber, int& rotation,
                       std::unique_ptr<CPdfFontCollection>& fonts) {
    // A null source is handled like a missing page; FindPage is what writes `rotation`.
    CPdfDictionary* page = source != nullptr ? source->FindPage(pageNumber, &rotation) : nullptr;
    if (page == nullptr) {
        throw PdfExcpt(kProcessLocation, "One of page objects is missing");
    }
    IPdfObject* entry = FindResourcesEntry(source, page);
    if (entry == nullptr) {
        throw PdfExcpt(kProcessLocation, "Resources entry for a page object is missing");
    }
    auto* resources = ResolveAs<CPdfDictionary>(source, entry);
    if (resources == nullptr) {
        throw PdfExcpt(kProcessLocation, "Resources object for a page object are missing");
    }
    // /Font as a dictionary or a reference to one; anything else: no fonts.
    const auto* fontDict = LookupResolved<CPdfDictionary>(source, *resources, "Font");
    // `fonts` is replaced even when there is no usable /Font, giving an empty collection that
    // keeps `source` as its resolver.
    fonts = std::make_unique<CPdfFontCollection>(source, fontDict);
}

}  // namespace

CPdfPreparedPage::CPdfPreparedPage() = default;
CPdfPreparedPage::CPdfPreparedPage(CPdfPreparedPage&&) noexcept = default;
CPdfPreparedPage& CPdfPreparedPage::operator=(CPdfPreparedPage&&) noexcept = default;
CPdfPreparedPage::~CPdfPreparedPage() = default;

void CPdfContentStream::ReadResources(IPdfContentSource* source, int pageNumber,
                                      CPdfPreparedPage& prepared) {
    // Every exception is caught so that PreparePage never throws; BeginProcessing rethrows the
    // stored error when the prepared page is processed.
    try {
        ReadPageResources(source, pageNumber, prepared.rotation, prepared.fonts);
    } catch (...) {
        // Drops a partly built collection, so a failed page carries an error and never fonts.
        prepared.fonts.reset();
        prepared.error = std::current_exception();
    }
}

void CPdfGraphicsState::UpdatePoint() {
    const auto& m = textMatrix;
    // Clamped: the terms are bounded by kMaxCoordinate squared, so the sum is
    // finite.
    x = tx * m[0] + ty * m[2] + m[4];
    // Example: text matrix [2 0 0 2 10 20] with (tx, ty) = (3, 1) gives x = 3*2 + 1*0 + 10 = 16
    // and y = 3*0 + 1*2 + 20 = 22.
    y = tx * m[1] + ty * m[3] + m[5];
    // A result beyond the bound is pinned to +-kMaxCoordinate, e.g. 3e10 becomes 1e10.
    x = x > kMaxCoordinate ? kMaxCoordinate : (x < -kMaxCoordinate ? -kMaxCoordinate : x);
    y = y > kMaxCoordinate ? kMaxCoordinate : (y < -kMaxCoordinate ? -kMaxCoordinate : y);
}

std::array<double, 6> InitialCtm(int rotation) {
    switch (rotation) {
    case 90:
        return {0, -1, 1, 0, 0, 0};
    case 180:
        return {-1, 0, 0, 1, 0, 0};
    case 270:
        return {0, -1, -1, 0, 0, 0};
    // Covers 0 and every value not listed, such as 45 or -90.
    default:
        return {1, 0, 0, -1, 0, 0};
    }
}

CPdfFontTable::CPdfFontTable(std::unique_ptr<CPdfFontCollection> fontsIn,
                             std::unique_ptr<CPdfFontTable> nextIn)
    : fonts(std::move(fontsIn)), next(std::move(nextIn)) {}

CPdfFontTable::~CPdfFontTable() {
    // Unlinks the chain iteratively rather than by recursive destructors.
    std::unique_ptr<CPdfFontTable> rest = std::move(next);
    // Each processing run adds a node, so a long-lived stream can build a long chain; unlinking
    // one node at a time keeps destruction from recursing once per node.
    while (rest) {
        rest = std::move(rest->next);
    }
}

// -------------------------------------------------------- CPdfContentStream

CPdfContentStream::CPdfContentStream() = default;

CPdfContentStream::~CPdfContentStream() {
    // Records of the sink point at fonts, fonts at their resolver: release in
    // that order.
    m_textSink.reset();
    m_fontTables.reset();
    m_ownedSources.clear();
}

// Shown strings, graphics states, font tables and owned sources are not copied, so the copy must
// be processed again before it has records.
IPdfObject* CPdfContentStream::Clone() const {
    auto copy = std::make_unique<CPdfContentStream>();
    copy->m_pageNumber = m_pageNumber;
    copy->m_operators.reserve(m_operators.size());
    for (const auto& op : m_operators) {
        copy->m_operators.emplace_back(op->Clone());
    }
    if (m_textSink) {
        copy->m_textSink = m_textSink->CreateEmpty();
    }
    return copy.release();
}

CPdfOperator* CPdfContentStream::GetOperator(int index) const {
    // An out-of-range index gives null rather than throwing; the same rule holds in
    // GetShownString.
    if (index < 0 || static_cast<size_t>(index) >= m_operators.size()) {
        return nullptr;
    }
    return m_operators[static_cast<size_t>(index)].get();
}

void CPdfContentStream::AddOperator(CPdfOperator* op) {
    // A null operator is ignored; a non-null one is owned by the stream from here on.
    if (op != nullptr) {
        m_operators.emplace_back(op);
    }
}

void CPdfContentStream::SetTextSink(std::unique_ptr<IPdfTextSink> sink) {
    m_textSink = std::move(sink);
}

const CPdfShownString* CPdfContentStream::GetShownString(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_shownStrings.size()) {
        return nullptr;
    }
    return &m_shownStrings[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- rendering

int64_t CPdfContentStream::GetMaxRenderingLen() const {
    int64_t sum = 0;
    for (const auto& op : m_operators) {
        // Each operator adds its own bound plus 2 for the CR LF; for example bounds 5 and 7 give 7
        // + 9 = 16, and the saturating sum cannot overflow.
        sum = SatAdd(sum, SatAdd(op->GetMaxRenderingLen(), 2));
    }
    return sum;
}

void CPdfContentStream::AppendRendering(std::string& out) const {
    for (const auto& op : m_operators) {
        op->AppendRendering(out);
        out += "\r\n";
    }
}

void CPdfContentStream::Render(unsigned char*& buffer, int& length) const {
    // The shown strings are operands the stream owns but does not hold as
    // const; the sink rewrites those that carry replaced text.
    if (m_textSink) {
        // The write-back runs before serialising, so the rendered bytes hold the sink's
        // replacements.
        m_textSink->WriteBackStrings(*this);
    }
    IPdfRenderable::Render(buffer, length);
}

void CPdfContentStream::RenderUnchanged(unsigned char*& buffer, int& length) const {
    IPdfRenderable::Render(buffer, length);
}

// --------------------------------------------------------------- processing

CPdfGraphicsState* CPdfContentStream::GetGraphicsState() {
    return m_states.empty() ? nullptr : &m_states.back();
}

const CPdfGraphicsState* CPdfContentStream::GetGraphicsState() const {
    return m_states.empty() ? nullptr : &m_states.back();
}

int CPdfContentStream::GetSavedStateCount() const {
    // The bottom state is the initial one and is not counted as saved: 3 states mean 2 saved ones.
    return m_states.empty() ? 0 : static_cast<int>(m_states.size() - 1);
}

void CPdfContentStream::ProcessedContent(IPdfContentSource* source) { Process(source, nullptr); }

void CPdfContentStream::Process(IPdfContentSource* source, CPdfDocument* document,
                                CPdfPreparedPage* prepared) {
    // The document stays set after the run; only the fields that CStateReset clears are dropped.
    m_document = document;
    // The graphics state exists only during the run, also when an operator
    // fails.
    struct CStateReset {
        CPdfContentStream& stream;
        // Runs on normal exit and on an exception alike; shown strings, the string counter and the
        // font tables are kept, so records made before an error remain readable.
        ~CStateReset() {
            stream.m_states.clear();
            stream.m_overflowPushes = 0;
            stream.m_currentOperator = nullptr;
            stream.m_insideArray = false;
        }
    } reset{*this};
    BeginProcessing(source, prepared);
    for (const auto& op : m_operators) {
        // The serial is set before execution so that ShowString can record it for the operator
        // being run.
        m_currentSerial = op->GetSerial();
        ExecuteOperator(*op);
    }
}

void CPdfContentStream::BeginProcessing(IPdfContentSource* source, CPdfPreparedPage* prepared) {
    m_source = source;
    m_states.clear();
    m_overflowPushes = 0;
    m_stringCounter = 0;
    m_shownStrings.clear();
    m_insideArray = false;
    m_arrayElementCounter = 0;

    int rotation = 0;
    std::unique_ptr<CPdfFontCollection> fonts;
    if (prepared != nullptr) {
        if (prepared->error) {
            // The failure surfaces where reading the resources would have thrown, while m_states
            // is still empty.
            std::rethrow_exception(prepared->error);
        }
        rotation = prepared->rotation;
        fonts = std::move(prepared->fonts);
    } else {
        ReadPageResources(source, m_pageNumber, rotation, fonts);
    }
    m_rotation = rotation;
    // The new node goes to the head and earlier runs' nodes are kept, because the sink's records
    // may still point at their fonts; FindFont searches the newest node first.
    m_fontTables = std::make_unique<CPdfFontTable>(std::move(fonts), std::move(m_fontTables));

    CPdfGraphicsState initial;
    initial.ctm = InitialCtm(rotation);
    m_states.push_back(initial);
    if (m_textSink) {
        m_textSink->BeginContent(*this);
    }
}

void CPdfContentStream::PushGraphicsState() {
    // Outside a run there is no state to copy, so "q" is ignored.
    if (m_states.empty()) {
        return;
    }
    // Example: 1025 states means 1024 saved, so this "q" only raises the overflow count.
    if (static_cast<int>(m_states.size()) - 1 >= kMaxSavedStates) {
        ++m_overflowPushes;
        return;
    }
    m_states.push_back(m_states.back());
}

void CPdfContentStream::PopGraphicsState() {
    // Uncounted pushes are consumed first, so the "Q"s that match those "q"s beyond the cap leave
    // the kept states untouched.
    if (m_overflowPushes > 0) {
        --m_overflowPushes;
        return;
    }
    // An unbalanced "Q" against the initial state alone is ignored.
    if (m_states.size() < 2) {
        return;
    }
    // The current point and text position survive "Q" (kept behaviour).
    const CPdfGraphicsState dropped = m_states.back();
    m_states.pop_back();
    CPdfGraphicsState& restored = m_states.back();
    restored.x = dropped.x;
    restored.y = dropped.y;
    restored.tx = dropped.tx;
    restored.ty = dropped.ty;
}

CPdfFont* CPdfContentStream::FindFont(const std::string& resourceName) const {
    for (const CPdfFontTable* node = m_fontTables.get(); node != nullptr; node = node->next.get()) {
        if (node->fonts) {
            if (CPdfFont* font = node->fonts->Find(resourceName)) {
                return font;
            }
        }
    }
    return nullptr;
}

void CPdfContentStream::ShowString(CPdfString& text, int arrayElement) {
    CPdfShownString shown;
    shown.text = &text;
    // Every string gets the next index, also with no sink or no font, which keeps
    // GetShownString(i) paired with the sink's index i.
    shown.stringIndex = m_stringCounter;
    shown.arrayElement = arrayElement;
    shown.op = m_currentOperator;
    shown.operatorSerial = m_currentSerial;
    m_shownStrings.push_back(shown);
    ++m_stringCounter;
    // The sink is only called while a run holds a current state.
    if (m_textSink && !m_states.empty()) {
        m_textSink->ShowString(*this, m_states.back(), shown);
    }
}
