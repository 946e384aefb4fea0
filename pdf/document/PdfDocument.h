// CPdfDocument: the engine's whole-document object.
//
// Load takes a complete PDF file as bytes, opens it through CPdfFile (asking
// the owner's IPdfDocumentCallback for a password when the file is
// encrypted), parses every object into the object model, decrypts them,
// expands object streams, drops the objects that only described the old file
// layout, builds its own trailer and page tree and URL-decodes link targets.
// The writer half (PdfDocument_write.cpp) compresses streams, encrypts with
// the standard security handler and renders the whole file with a fresh
// classic cross-reference table. PdfDocument_pages.cpp reads pages' content
// into the page content cache (parsed, processed, with character records)
// and writes changed content back into the pages.
//
// Ownership: the document owns every stored object, the trailers, the page
// tree and the opened file; pointers it hands out (GetObject, FindPage, the
// typed lookups) are borrowed and stay valid until the next Load, Reset,
// Encrypt or destruction. One thread at a time; the callback is called on it.
//
// Errors are PdfExcpt with the operation's location ("CPdfDocument::Load()",
// "Page tree processing", "CPdfDocument::Save()", ...). Cancellation through
// OnProgress and a refused password are not errors: the operation resets the
// document and returns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/document/Permissions.h"
#include "pdf/document/Search.h"
#include "pdf/file/PdfFile.h"
#include "pdf/objects/PdfObjects.h"

class CPdfContentStream;
class CPdfTextLayer;
class CPdfDocument;
class IFileSystem;

// Progress, cancellation and password source of a document's owner.
class IPdfDocumentCallback {
public:
    // `phase` names the running step; percent is 0-100. False asks the running
    // operation to stop.
    virtual bool OnProgress(const char* phase, int percent) = 0;
    // Fills `password`; false gives up the load.
    virtual bool OnPasswordRequest(CPdfDocument* document, std::string& password) = 0;
    virtual ~IPdfDocumentCallback() = default;
};

// One node of the page tree, named by its stored object. A page's dictionary
// is parsed while the page is worked on and otherwise held as its bytes, so
// nodes keep no pointer to it (FindPage parses it when asked for).
struct PageTreeNode {
    enum Kind : unsigned char { kOther, kPage, kPages };
    CPdfIndirectRef ref;
    std::vector<std::unique_ptr<PageTreeNode>> kids;
    int rotate = 0;
    Kind kind = kOther;
};

// URL-decoding of link targets: "+" becomes a space and "%" followed by two
// hex digits the byte they spell, except "%00"; any other "%" (and an
// incomplete escape at the end) is kept as it is.
std::string UrlDecode(const std::string& bytes);

class CPdfDocument {
public:
    explicit CPdfDocument(IPdfDocumentCallback* callback = nullptr);
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // Replaces whatever the document held by the file in `data`. Returns
    // normally also when the owner cancelled or refused a password (the
    // document is then empty and IntegrityCheck throws).
    void Load(const unsigned char* data, size_t count);
    // The same, taking the bytes over: they are released as soon as the file
    // layer holds its copy, so that the file is not held twice while the
    // objects are parsed.
    void Load(std::vector<unsigned char>&& bytes);
    void Reset();
    void IntegrityCheck() const;
    bool IsLoaded() const { return m_loaded; }

    // /Count of the catalog's /Pages node, as the file states it.
    int GetPageCount();
    // The number of page leaves actually in the tree; every loop over pages
    // runs 1..GetLeafCount().
    int GetLeafCount() const { return static_cast<int>(m_pageLeaves.size()); }
    // 1-based; null beyond the tree. `rotate` receives the effective /Rotate.
    // A page asked for here stays parsed, and the dictionary valid, until the
    // document is loaded again or reset. The operations of this class that
    // work through pages (a search, a replacement, writing page content)
    // give the pages they parse themselves back to their bytes when done.
    CPdfDictionary* FindPage(int pageNumber, int* rotate = nullptr);

    // The stored object's value, parsed on first use; null when absent.
    IPdfObject* GetObject(int objNum, int genNum);
    // The value of `key` when it is of the wanted class, directly or through a
    // chain of references to stored objects (at most kMaxReferenceHops).
    CPdfDictionary* LookupDictionary(const CPdfDictionary& dict, const char* key);
    CPdfArray* LookupArray(const CPdfDictionary& dict, const char* key);
    CPdfStream* LookupStream(const CPdfDictionary& dict, const char* key);
    CPdfNumeric* LookupNumeric(const CPdfDictionary& dict, const char* key);
    CPdfString* LookupString(const CPdfDictionary& dict, const char* key);
    // /Resources of `dict`, else of its /Parent chain; null at the top.
    CPdfDictionary* FindResources(CPdfDictionary* dict);

    // What the link search and the replacement read from an annotation
    // dictionary, in the order they read it: /Subtype (direct), then for a
    // Link its /Rect array, then its /A /URI string.
    struct CLinkAnnotFacts {
        enum ESubtype : unsigned char { kNoSubtype, kLink, kOtherSubtype };
        ESubtype subtype = kNoSubtype;
        // Elements of the /Rect array; -1 without one. Read for Links only.
        int rectCount = -1;
        // Its first four elements when there are four: a direct finite
        // number as it is, anything else 0.
        std::array<double, 4> rect{};
        // /URI is a string (read for a Link with four /Rect elements, when
        // asked for); `uri` holds its bytes.
        bool hasUri = false;
        std::string uri;
    };
    // The facts of the stored annotation objNum/genNum, or null when it is
    // not a stored dictionary. An annotation the load read and left unparsed
    // is answered from what the load kept (so a document does not hold a
    // parsed copy of every annotation); any other is read from its
    // dictionary into `scratch` (the URI only when `withUri`). Errors are
    // those of reading the dictionary.
    const CLinkAnnotFacts* ReadLinkAnnot(int objNum, int genNum, bool withUri,
                                         CLinkAnnotFacts& scratch);
    // After a change to annotation objNum/genNum: an annotation the load
    // kept facts of goes back to holding only its bytes (rendered with the
    // change), and its facts become what those bytes read as.
    void RepackAnnotation(int objNum, int genNum);

    // Text of an Info string (a UTF-16 string narrowed by dropping its zero
    // bytes); empty when absent.
    std::string GetInfoString(const char* key);
    std::string GetProducer() { return GetInfoString("Producer"); }
    // The same value as raw bytes (hex strings decoded, nothing narrowed).
    std::string GetInfoBytes(const char* key);

    int GetMaxObjectNumber() const;
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    CPdfIndirect* GetStoredObject(int index) const {
        return m_objects[static_cast<size_t>(index)].get();
    }

    // Facts of the loaded file.
    const std::string& GetVersion() const { return m_version; }
    int GetFileSize() const { return m_fileSize; }
    bool IsOwnerAccess() const { return m_ownerAccess; }
    bool IsEncrypted() const { return m_encrypted; }
    int GetKeyBits() const { return m_keyBits; }
    // Crypt algorithm of the source file (kCryptRC4 / kCryptAES); meaningful
    // when GetKeyBits() is above 0.
    int GetSourceAlgorithm() const { return m_sourceAlgorithm; }
    const CPdfIndirectRef& GetEncryptRef() const { return m_encryptRef; }
    const CPdfIndirectRef& GetRootRef() const { return m_rootRef; }
    const CPdfIndirectRef& GetInfoRef() const { return m_infoRef; }
    const CPdfArray& GetId() const { return m_id; }
    const PageTreeNode* GetPageTree() const { return m_pageTree.get(); }

    // Page content (PdfDocument_pages.cpp).
    // The page's decoded content: its content streams (inflated when still
    // encoded, as CPdfStream::InflateDeferred does it: the stream reads as
    // decoded but keeps its stored data) joined in order, one line feed
    // between two streams. With
    // a null `destination` only `size` is set; otherwise `size` gives the
    // destination's capacity ("Insufficient buffer space" when too small) and
    // receives the bytes written. No /Contents: size 0. Location "Content
    // extraction".
    void GetPageData(CPdfDictionary& page, unsigned char* destination, int& size);
    // The parsed and processed content of 1-based `pageNumber` from the page
    // content cache, made and cached on first use, with a text layer
    // (CPdfTextLayer) holding its character records. Null, and nothing
    // cached, when the page does not exist or has no content bytes. Errors of
    // parsing and processing propagate; nothing is cached then.
    CPdfContentStream* GetPageContent(int pageNumber);
    int GetPageContentCacheSize() const { return static_cast<int>(m_pageContents.size()); }
    // Deletes every cached content stream.
    void ClearPageContentCache();
    // Writes every cached content stream back into its page, in the order
    // they were cached: rendered with its strings rebuilt from the records
    // (`rendered`), or unchanged. A page that Replace has already finished
    // is written as it rendered it.
    void CommitPageContents(bool rendered);
    // Stores `bytes` as the page's whole content, in the first stream of its
    // /Contents (an array of streams collapses to its first element). A stream
    // that another page also shows, or that this page lists twice, is left
    // alone: the content goes into a new stream object. `compressed` false:
    // the bytes are decoded content. Location "Content replacement".
    void SetPageContent(CPdfDictionary& page, const unsigned char* bytes, int length,
                        bool compressed);

    // Hyperlink search and replacement (PdfDocument_search.cpp,
    // PdfDocument_replace.cpp).
    // The searches append to `results` and never clear it. They return false
    // when the owner cancelled (the page content cache is then cleared; the
    // results found so far stay). Search runs the text, link-annotation and
    // plain-text URL searches (only the link annotations with
    // `annotationsOnly`), then drops the marked-text results that a URL
    // result found again. A page is parsed and processed once per call: what
    // every search will read from it is taken then, and the processed page
    // is dropped again (pages already in the page content cache stay and
    // are used as they are), so memory does not grow with the page count.
    // A search call adds results found without markers only while its list
    // holds fewer than `limit` of them; past that the searches still walk
    // and check every page and link as before, they just make no more of
    // these results. For an owner that keeps only the first few unmarked
    // results (the default keeps them all).
    void SetUnmarkedResultLimit(size_t limit) { m_unmarkedResultLimit = limit; }
    bool Search(CPdfSearchResults& results, const std::vector<CPdfSearchRequest>& requests,
                bool annotationsOnly);
    bool SearchTextStream(CPdfSearchResults& results,
                          const std::vector<CPdfSearchRequest>& requests);
    bool SearchAnnotatedHyperlinks(CPdfSearchResults& results,
                                   const std::vector<CPdfSearchRequest>& requests);
    bool SearchPlainTextURLs(CPdfSearchResults& results,
                             const std::vector<CPdfSearchRequest>& requests);
    // Validates the requests (nothing changes when one is invalid), replaces
    // in page text and link URIs, writes the changed pages back and clears
    // the page content cache. False when the owner cancelled. `requests` is
    // not changed.
    bool Replace(const CPdfReplacementRequests& requests);
    // The same, working on the requests themselves rather than on copies
    // (a large list is not held twice); `requests` is left empty once they
    // are valid.
    bool Replace(CPdfReplacementRequests&& requests);
    // Appends a copy of every request to `validated`; throws on the first
    // invalid one.
    void CheckeReplacementRequest(const CPdfReplacementRequests& requests,
                                  CPdfReplacementRequests& validated);
    // Both work on validated copies and move the positions of later requests
    // as the text changes; false when the owner cancelled. Once no later
    // request of the list can change a page's content, the page is rendered
    // and only its bytes stay in the cache until CommitPageContents.
    bool ReplaceInTextStreams(CPdfReplacementRequests& validated);
    bool ReplaceInLinkAnnotations(CPdfReplacementRequests& validated);

    // Writer (PdfDocument_write.cpp).
    void CompressAllStreams();
    bool GetEncryptionParameters(CPdfPermissions& permissions);
    void Encrypt(const std::string& ownerPassword, const std::string& userPassword, int keyBits,
                 const CPdfPermissions& permissions);
    // Two-call protocol: with a null destination or a size below what the
    // file may need, throws PdfSmallBfrExcpt carrying that size; otherwise
    // renders into `destination` and sets `size` to the bytes written. A
    // cancelled render resets the document and sets `size` to 0.
    void SaveToBuffer(unsigned char* destination, int& size);
    // Writes the file to `path` through a temporary file beside it that
    // replaces the target only when everything was written; a failure or a
    // cancellation leaves no partial file and an existing target untouched.
    void Save(const std::wstring& path);
    void SaveUtf8(const std::string& path, IFileSystem* fileSystem = nullptr);

    // Limits on untrusted structure.
    static constexpr int kMaxPageTreeDepth = 256;
    static constexpr int kMaxParentHops = 256;
    static constexpr int kMaxReferenceHops = 32;
    static constexpr int kMaxPasswordRequests = 3;
    // One number for an object number and generation (maps and sets of
    // stored objects).
    static uint64_t RefKey(int objNum, int genNum) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(objNum)) << 32) |
               static_cast<uint32_t>(genNum);
    }

private:
    class CSink;
    class CBufferSink;
    class CFileSink;

    bool OpenWithPassword(const unsigned char* data, size_t length);
    bool LoadProper();
    void ReadRawObjects();
    void BuildTrailer();
    void DecryptAllObjects();
    bool ExpandObjectStreams();
    void ExpandObjectStream(CPdfStream& stream);
    void RemoveLayoutObjects();
    void BuildPageTree();
    void AddPageTreeKids(PageTreeNode& node, int inheritedRotation, int depth,
                         std::vector<int>& path, size_t& nodeCount);
    void CollectLeaves(const PageTreeNode& node);
    void MarkRepackablePages();

    // Page dictionaries held as bytes while no page is worked on. Inside a
    // CPageScope (the outermost one releases them), FindPage notes the
    // pages it parses; ReleasePage gives a noted page back to its bytes once
    // nothing borrows from it. Pages parsed outside a scope stay parsed: a
    // caller may hold them.
    class CPageScope {
    public:
        explicit CPageScope(CPdfDocument& doc);
        ~CPageScope();
        CPageScope(const CPageScope&) = delete;
        CPageScope& operator=(const CPageScope&) = delete;

    private:
        CPdfDocument& m_doc;
    };
    void ReleasePage(int pageNumber);
    void ReleasePages();
    // Gives leaf `index` back to its bytes when that is safe: its object is
    // no other leaf's and no page's ancestor, and no processed content of
    // the page (whose fonts borrow from its resources) is held.
    bool RepackPageObject(size_t index);
    // Parses leaf `index`'s stored object; a page that may go back to its
    // bytes keeps a copy of them, which saves rendering it again when it
    // has not changed in between.
    void ParsePageObject(size_t index, CPdfIndirect& stored);
    // Leaf `index` changes: its kept bytes no longer read back as it.
    void ForgetPageBytes(size_t index) {
        if (index < m_pageBytes.size()) {
            m_pageBytes[index].bytes.reset();
        }
    }
    // Index in m_pageLeaves of the leaf whose parsed dictionary is `page`;
    // SIZE_MAX for none.
    size_t LeafIndexOf(const CPdfDictionary& page);
    void DecodeUrlTargets();
    // Reads `annot` into `facts`, following references as the lookups do.
    void ReadLinkFacts(const CPdfDictionary& annot, bool withUri, CLinkAnnotFacts& facts);
    // rectCount and rect of a Link's facts, from its /Rect array.
    static void ReadRectFacts(const CPdfArray& rect, CLinkAnnotFacts& facts);
    using CLinkFactsList = std::vector<std::pair<uint64_t, CLinkAnnotFacts>>;
    // The entry of objNum/genNum in m_linkFacts, or its end.
    CLinkFactsList::iterator FindLinkFacts(int objNum, int genNum);
    CPdfDictionary* LookupCatalog(const char* location);
    template <class T> T* LookupTyped(const CPdfDictionary& dict, const char* key);
    CPdfIndirect* FindStored(int objNum, int genNum);
    CPdfIndirect* FindStoredByNumber(int objNum);
    void AppendObject(std::unique_ptr<CPdfIndirect> object);
    void IndexObject(size_t index);
    void RebuildIndex();
    bool Progress(const char* phase, int percent);

    // How often the content stream objNum/genNum is listed in the /Contents
    // of `page` (directly, in its array, or in an array it refers to).
    int CountContentUses(const CPdfDictionary& page, int objNum, int genNum);
    // Calls `use` with every reference the /Contents of `page` lists in
    // that way.
    template <class F> void ForEachContentRef(const CPdfDictionary& page, F&& use);

    // Page content cache helpers (PdfDocument_pages.cpp).
    struct CCachedPage;
    class CContentUses;
    struct CPageTextSearch;
    struct CPageLinkRects;
    // The page's content parsed and processed with a text layer, outside the
    // cache; null when the page does not exist or has no content bytes.
    std::unique_ptr<CPdfContentStream> MakePageContent(int pageNumber);
    // The cached content, else a fresh one owned by `temporary` (PdfDocument_search.cpp).
    CPdfContentStream* SearchPageContent(int pageNumber,
                                         std::unique_ptr<CPdfContentStream>& temporary);
    CCachedPage* FindCachedPage(int pageNumber);
    // Pages the text search is about to visit in order, processed and
    // searched on helper threads while this one works on the page before
    // (see PdfDocument_pages.cpp); PageSearchFacts takes them from there.
    class CReadAhead;
    // What a search takes from a page read ahead, taken where the page was
    // processed (PageContentCache.h); the plan fills in what to look for.
    using PageTextSearchPlan = std::function<void(int pageNumber, CPageTextSearch& search)>;
    // The page from the pages read ahead when it is the next one (see
    // CReadAhead::Take); false otherwise.
    bool TakePageAhead(int pageNumber, CPageTextSearch& textSearch);
    struct CReadAheadDeleter {
        void operator()(CReadAhead* readAhead) const;
    };
    // Starts reading `pages` ahead for the lifetime of the scope (nothing
    // when another scope is already reading ahead, or for fewer than two
    // pages); the results are exactly those of processing each page when
    // it is asked for.
    class CReadAheadScope {
    public:
        CReadAheadScope(CPdfDocument& doc, std::vector<int> pages, PageTextSearchPlan textSearch);
        ~CReadAheadScope();
        CReadAheadScope(const CReadAheadScope&) = delete;
        CReadAheadScope& operator=(const CReadAheadScope&) = delete;

    private:
        CPdfDocument& m_doc;
        bool m_owner = false;
    };
    // Renders the cached page (strings rebuilt) and keeps only the bytes,
    // deflated as soon as may be.
    void FinishPageContent(int pageNumber);
    // New content for a page's stream: `length` bytes (malloc'd, taken
    // over), decoded content unless `compressed`; with `plainLength` above
    // 0 they are the Deflate form of that much decoded content.
    struct CNewContent {
        CHeapBytes bytes;
        int length = 0;
        bool compressed = false;
        int plainLength = 0;
    };
    // `leaf` is the index of the leaf `page` is (LeafIndexOf), SIZE_MAX for
    // none.
    void SetPageContentCounted(CPdfDictionary& page, size_t leaf, CNewContent content,
                               CContentUses& uses);

    // Replacement helpers (PdfDocument_replace.cpp): CheckeReplacementRequest
    // with copies made only when `copies` is given, and Replace once the
    // requests are checked.
    void CheckRequests(const CPdfReplacementRequests& requests, CPdfReplacementRequests* copies);
    bool ReplaceValidated(CPdfReplacementRequests& validated);

    // Search helpers (PdfDocument_search.cpp).
    struct CPageSearchFacts;
    class CSearchMemo;
    class CSearchScope;
    CPageSearchFacts& PageSearchFacts(int pageNumber,
                                      const std::vector<CPdfSearchRequest>& requests,
                                      size_t firstTextRequest);
    std::wstring RectTextOf(int pageNumber, int objNum, const double (&rect)[4], int& indicator);
    // The Link annotation rectangles of a page (document access), and the
    // words and rectangle texts a processed page's text layer gives for them
    // (no document access: any thread).
    CPageLinkRects ReadPageLinkRects(int pageNumber);
    static void TakeLayerFacts(const CPdfTextLayer& layer, const CPageLinkRects& links,
                               CPageSearchFacts& facts);

    // Writer helpers.
    int64_t SumRenderingBounds();
    bool RenderFile(CSink& sink);

    // Fields in the order the document model lists them.
    std::vector<std::unique_ptr<CPdfDictionary>> m_trailers;
    std::vector<std::unique_ptr<CPdfIndirect>> m_objects;
    IPdfDocumentCallback* m_callback;
    bool m_ownerAccess = false;
    std::unique_ptr<PageTreeNode> m_pageTree;
    int m_fileSize = 0;
    std::string m_version;
    bool m_encrypted = false;
    CPdfArray m_id;
    CPdfIndirectRef m_encryptRef;
    CPdfIndirectRef m_rootRef;
    CPdfIndirectRef m_infoRef;
    int m_keyBits = 0;
    bool m_loaded = false;
    CPdfXRef* m_reader = nullptr;
    CPdfFile m_file;  // the only copy of the file's bytes; closed once loaded

    // Source encryption facts kept for the owner (not part of the file model).
    int m_sourceAlgorithm = kCryptRC4;

    // Lookups by number stay constant-time: the first stored index per
    // number, and per (number, generation) for generations other than that
    // first object's; the first match in storage order wins.
    std::unordered_map<int, size_t> m_indexByNumber;
    std::unordered_map<uint64_t, size_t> m_otherGenerations;
    bool m_indexValid = true;
    int m_maxObjectNumber = 0;

    // The facts of the annotations the load read and left unparsed, by
    // RefKey in ascending order; valid while the object stays unparsed
    // (anything that changes an object parses it first).
    CLinkFactsList m_linkFacts;

    size_t m_unmarkedResultLimit = SIZE_MAX;  // see SetUnmarkedResultLimit

    // Page leaves and nodes of other types in depth-first order; FindPage
    // reads them without walking the tree.
    std::vector<const PageTreeNode*> m_pageLeaves;
    size_t m_pagesBeforeBadNode = SIZE_MAX;
    // Per leaf: kPageRepackable, kPageNoted (see CPageScope).
    static constexpr unsigned char kPageRepackable = 1;
    static constexpr unsigned char kPageNoted = 2;
    std::vector<unsigned char> m_pageFlags;
    // Per leaf: the bytes a parsed page was read from, while it has not
    // changed (SetPageContentCounted drops them when it changes the page).
    struct CPageBytes {
        CHeapBytes bytes;
        size_t length = 0;
    };
    std::vector<CPageBytes> m_pageBytes;
    std::vector<size_t> m_notedPages;  // leaves noted in the running scope
    int m_pageScopes = 0;

    // The page content cache, in the order pages entered it; its streams'
    // fonts borrow stored objects, so it is emptied first by Reset.
    std::vector<std::unique_ptr<CCachedPage>> m_pageContents;
    std::unordered_map<int, size_t> m_pageContentIndex;  // page -> index in m_pageContents
    // What the running search took from each page; null outside a search.
    std::unique_ptr<CSearchMemo> m_searchMemo;
    // The pages being read ahead; null when no loop reads ahead.
    std::unique_ptr<CReadAhead, CReadAheadDeleter> m_readAhead;

    // Page contents finished during a replacement, deflated on a helper
    // thread while the replacement goes on (PdfDocument_write.cpp);
    // CommitPageContents stores each page in its deflated form, which
    // CompressAllStreams then keeps.
    struct CFinishedContent;
    class CEarlyDeflate;
    struct CEarlyDeflateDeleter {
        void operator()(CEarlyDeflate* early) const;
    };
    std::unique_ptr<CEarlyDeflate, CEarlyDeflateDeleter> m_earlyDeflate;
    void DeflateEarly(const std::shared_ptr<CFinishedContent>& finished);
    // Waits until `finished` is deflated, or its deflating failed.
    void SettleFinished(CFinishedContent& finished);

    // Page content GetPageData decoded to learn its size, for the call
    // that asks for the bytes next.
    std::vector<std::pair<const CPdfStream*, std::vector<unsigned char>>> m_pageDataAhead;
};
