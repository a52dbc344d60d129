#pragma once
// One HTML page parsed, styled and laid out (litehtml over gumbo) and drawn
// with the view kit's drawing context: what the web view shows. The page is
// laid out for a width once and again only when the width changes or an
// image arrives; drawing paints just the part asked for.
//
// Outside markup is bounded before the parser sees it, its tags read as the
// parser's tokenizer reads them: at most kMaxInput bytes,
// maxElementsFor(its bytes) elements ("</br>" and a "</p>" with none open
// among them: the parser makes elements of them; styles match each element
// against its ancestors, so time grows with both) and kMaxComments
// comments (with what the parser reads as comments, "<?x>" and "<!x>":
// each a node of its tree and an element of the engine's, splitting the
// text around it), and elements
// nested deeper than kMaxDepth are flattened into their ancestor, since the
// layout engine recurses once per level (the nesting counted as the parser
// builds it: an inline element's end tag leaves the blocks opened inside it
// open), at most kMaxFormattingElements unclosed formatting elements are
// carried from block to block; a cell spans at most kMaxSpan rows or
// columns; a tag keeps at most kMaxTagAttributes attributes of
// kMaxTagAttributeBytes, the page kMaxAttributes, and a tag that never ends
// goes. Once parsed and styled, before each layout, tables, floats and
// inline blocks nested deeper than kMaxBoxNesting are laid out as plain
// blocks: each such box lays out what it holds twice or more, so each level
// of them multiplies the time. A page with much inside such boxes is
// flattened shallower still, so that its layout stays within kLayoutBudget;
// floats past what that budget leaves in the element they float in (each
// priced by the room it has beside the floats before it at the width laid
// out) are laid out in the flow. The page's style sheets are bounded as the
// engine would match them against this page's shape: a selector with more
// than 8 combinators or 8 parts in a compound, or a :not( in a :not(, is
// left out, and so is every rule past a cost of 10,000,000 steps (about a
// quarter of a second); see WebPageStyle.h and the architecture note for the
// costs measured. A list's numbers are ours
// (WebListItem): 64 bits from a start kept within an int, roman only up
// to 3999. A table's parts outside a table are dropped, as the parser
// ignores them. No script runs.
//
// A page may be made and laid out on any thread, one at a time (it measures
// with that thread's fonts), and then handed whole to another: the web
// view makes it away from the main run loop. Its making (the parse, the
// style and the layouts on the thread that made it) allocates within
// kMakingBudget, counted where it allocates (WebPageMakingBudget.h); past
// it, or once its stop flag is set, the making throws WebPageStopped at its
// next allocation where a making may stop and what it made is freed. What
// all makings hold at once is held to one budget for the process
// (WebPageMakingMemory.h): a making that cannot draw from it gives way,
// waits for the others and starts again.

#include "platform/graphics/Image.h"
#include "platform/uikit/Geometry.h"
#include "platform/web/WebPageMakingBudget.h"
#include "platform/web/WebPageStopped.h"
#include "platform/web/WebPressIndex.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace cg {
class Context;
class RasterContext;
}  // namespace cg
namespace litehtml {
class context;
class document;
class element;
}  // namespace litehtml

namespace ui {

class WebFormInput;
class WebPageContainer;
class WebPaintCulling;

class WebPage {
public:
    static constexpr std::size_t kMaxInput = 4 * 1024 * 1024;
    static constexpr int kMaxDepth = 48;
    // Elements a page keeps: kMaxElements, or one for every
    // kMarkupBytesPerElement of its markup (cut to kMaxInput) when that is
    // more. A long article keeps its links, bold words, lists and tables to
    // its end: Chinese paragraphs with a link and a bold price have one
    // every 52 bytes (30,000 in 1.5 MB), and the densest pages people
    // write one every 20 to 27 (a manual of one-line options in <code>,
    // nested outlines, a span for every token of a source listing). Pages
    // up to 320 KB keep 20,000, as the hostile shapes the other bounds
    // were measured on did. What more elements cost is counted where
    // it is spent: the style bound prices selectors against the elements
    // kept, the layout budget boxes and floats, and the making budget what
    // parsing and styling them allocates (a 4 MB page of 262,144 one-line
    // blocks is given up at it in under 3 s).
    static constexpr int kMaxElements = 20000;
    static constexpr std::size_t kMarkupBytesPerElement = 16;
    static std::size_t maxElementsFor(std::size_t markupBytes);
    // Comments, and what the parser reads as comments: a page's comments
    // leave its tags alone.
    static constexpr int kMaxComments = 20000;
    // Unclosed <b>, <i>, <a> and the like that the parser opens again in
    // every block that follows.
    static constexpr int kMaxFormattingElements = 12;
    // Tables, floats and inline blocks around each other, as laid out; and
    // what a layout may cost, an element inside n of them counting 3^n,
    // once more for every 16 levels of the tree above it.
    static constexpr int kMaxBoxNesting = 6;
    static constexpr std::int64_t kLayoutBudget = 600000;
    static constexpr int kMaxSpan = 20;  // a table cell's colspan and rowspan
    // Attributes: the parser compares each name with every one before it
    // in its tag (one tag of 218 KB of distinct names took 4 s), and each
    // takes about 250 bytes in its tree and as much in the engine's
    // elements. Those past these are left out.
    static constexpr int kMaxTagAttributes = 64;
    static constexpr std::size_t kMaxTagAttributeBytes = 1024 * 1024;  // of one tag's attributes
    static constexpr std::size_t kMaxAttributes = 100000;  // of the page's

    // Called once for each image the page shows, by its absolute URL.
    using ImageRequest = std::function<void(const std::string& url)>;

    // What a tap on the page asks for.
    struct Navigation {
        enum class Kind { Link, Form };
        Kind kind;
        std::string url;
        bool operator==(const Navigation&) const = default;
    };

    // Set (from any thread) to give the page up: its making or layout then
    // throws WebPageStopped.
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;
    // What a page was given after it was made: the images asked for (and
    // those that arrived, or failed) and the text typed into its fields;
    // a page made again of the same markup starts from it.
    struct Given {
        struct Image {
            bool arrived { false };
            std::optional<cg::Image> image;
        };
        std::map<std::string, Image> images;
        std::map<int, std::string> typed;
    };

    // What the page's making may hold (WebPageMakingBudget.h): the bytes
    // the making thread allocates, less those it frees, while it parses
    // (the parser's tree among them), styles and lays the page out. Past it
    // the making throws WebPageStopped. A page gets kMakingBudgetBase and
    // kMakingBytesPerByte for each byte of its markup, at most
    // kMakingBudget: ordinary pages make 80 to 140 bytes a byte (an article
    // of 1.25 MB of English words 183 MB laid out, of 1.9 MB of Chinese
    // 182 MB, of 200 KB 22 MB; an outline of lists nested eight deep, its
    // press index among it, up to 205 MB at 1 MB), and a small hostile
    // page is given up at a budget it brought, before its making takes
    // seconds. Past 212 MB, with the views' markup and what no budget
    // counts, eight views asking 1 to 2 MB articles took the app (75 MB at
    // its start) past 300 MB. A page whose words and spaces
    // would pass its budget has compact text, two of them to an element
    // (WebPageContainer::treeMade): a 2 MB English article then makes
    // 167 MB.
    static constexpr std::int64_t kMakingBudget = 212 * 1024 * 1024;
    static constexpr std::int64_t kMakingBudgetBase = 64 * 1024 * 1024;
    static constexpr std::int64_t kMakingBytesPerByte = 144;
    static std::int64_t makingBudgetFor(std::size_t markupBytes);
    // The work a page's making may do (WebPageMakingBudget.h counts it in
    // steps that are the same on any machine), grown with its markup as its
    // budget is: kMakingWorkBase and kMakingWorkPerByte for each byte, at
    // most kMakingWork. Laid out at two widths, ordinary pages of every
    // shape count at most two thirds of it: the most, outlines of lists
    // nested eight deep (6.7 million steps at 512 KB, 13.4 million at 1 MB,
    // parsed again to break their words at the narrower width); forum
    // threads of nested quotes 15.6 million at 2 MB where made (at 2 MB
    // some shapes pass what a making may hold); articles 1.3 to 6.6
    // million from 512 KB to 2 MB. A step is about 0.3 to 0.4
    // microseconds of a loaded machine's processor whatever the page does
    // (what allocates little is priced: floats, nested inline elements), so
    // the most a page may do is under 10 s of it.
    static constexpr std::int64_t kMakingWork = 24'000'000;
    static constexpr std::int64_t kMakingWorkBase = 4'000'000;
    static constexpr std::int64_t kMakingWorkPerByte = 16;
    static std::int64_t makingWorkFor(std::size_t markupBytes);
    // The processor time past which a making is taken to be stuck where
    // nothing counts its work: a last resort, ten times what a 2 MB article
    // takes on a quiet machine (more in the slower sanitizer builds; none
    // under valgrind, whose run measures rather than guards).
    static constexpr double kMakingStuckAfter = 30;
    static double makingStuckAfter();

    // Called on the making thread when a making that gave way to other
    // makings starts again, once they left room for it: the time it waited
    // was not its own.
    using MakingRestart = std::function<void()>;

    // How a making that gave way to other makings waits for room
    // (WebPageMakingMemory): given none, on its thread. Given one, it does
    // not wait: it throws (WebPageStopped::Bound::OtherMakings) with `room`
    // set to what to wait for (WebPageMakingMemory::whenRoom), and its
    // maker makes it again, with the same one, once that was drawn for it
    // (reserveHere): the room grows each time it gives way.
    // `forPagesThatStay`: it is held to its own budget alone and waits for
    // the pages that stay rather than be given up for what they hold.
    // `alsoHeld`: what the page will hold beside what it made (its tile),
    // in the room the pages that stay leave.
    // Given one, what the page holds stays drawn from the making memory from
    // its making's first step on, between its steps too, until it is freed:
    // its maker holds it once made (holdMemory) and may let it go for room.
    // Given none, only while a step runs: a making that waits on its thread
    // could not wait for pages kept there.
    struct GivingWay {
        std::int64_t room { 0 };
        bool forPagesThatStay { false };
        std::int64_t alsoHeld { 0 };
    };

    // Throws WebPageStopped when the making passes `makingBudget` (by
    // default makingBudgetFor(html.size())), `makingWork` steps (by default
    // makingWorkFor(html.size())) or makingStuckAfter() of its thread's
    // processor time, or the stop flag is set; so do later layouts on the
    // thread that made it. A making that gave way to others starts its
    // counts again.
    WebPage(std::string_view html, std::string baseURL, ImageRequest requestImage, StopFlag stop = nullptr,
        Given given = {}, std::optional<std::int64_t> makingBudget = std::nullopt,
        std::optional<std::int64_t> makingWork = std::nullopt, MakingRestart restarted = nullptr,
        GivingWay* givingWay = nullptr);
    Given given() const;
    // What its making holds so far, counted against the budget.
    std::int64_t madeBytes() const { return m_madeBytes; }
    // Once made: draws from the process's budget (WebPageMakingMemory.h)
    // what its making holds and `alsoHeld` (its tile), until it is freed.
    // Called again, it draws the difference.
    void holdMemory(std::int64_t alsoHeld);
    std::int64_t heldBytes() const { return m_held; }
    // Let go, to be freed on another thread: what it holds is no longer
    // room another page could make by letting it go.
    void markFreeing();
    // The steps of work its making counted so far.
    std::int64_t workSteps() const { return m_work.steps; }
    // Pages alive in the process, on any thread.
    static std::size_t alive();
    // Sets up the calling thread's fonts (done once per thread, about 0.2 s
    // on a fresh one): a layout does it before it times itself, so that a
    // thread's first page is not taken for a slow one.
    static void prepareThread();
    // Whether something given since the last layout asks for another.
    bool needsLayout() const { return m_needsLayout; }
    // Its making is over: later layouts, on whichever thread, are held to
    // no budget of its own (a layout away from the main run loop brings
    // its own, WebPageMakingBudget).
    void endMaking() { m_makingThread = std::thread::id(); }
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Lays the page out for the width (and the viewport height media
    // queries see); does nothing when that is already done. A word wider
    // than its box has the page parsed again with it broken, unless the
    // layout may not parse (the main run loop's: a parse has no bound
    // there); the words are then left whole and it answers false: the page
    // is drawn so until one that may parse lays it out.
    enum class Parse { Allowed, Never };
    bool layout(double width, double viewportHeight, Parse parsing = Parse::Allowed);
    // How many times the page was parsed: once to be made, and again at
    // each layout that broke words.
    int parses() const { return m_parses; }
    // The laid-out size: at least the width it was laid out for.
    double width() const { return m_width; }
    double height() const { return m_height; }
    // The processor time the last layout that did something cost its
    // thread, in seconds: the engine's layout, the press index and the
    // paint culling made for it (what else a busy machine runs is not
    // counted).
    double lastLayoutSeconds() const { return m_lastLayoutSeconds; }


    // Paints the laid-out page from its top left at the origin, the part
    // within `visible` (page coordinates). Into pixels it paints from a
    // tile kTileScreens visible heights tall at the surface's pixel scale,
    // made again only when the visible part leaves it, the scale changes or
    // the page is laid out again: the layout engine walks the whole page on
    // every paint, which a scroll step must not wait for. Its rows are
    // painted as frames show them, so a first frame paints a screen, not
    // three (paintRowsShowing). (At scale 2 on the
    // standard phone the tile takes 640 x 3408 pixels, 8.7 MB, painted on
    // the pixels of the tile it replaces or of the last one any page let go
    // of: new ones cost 30 ms of page faults.) A page drawn
    // over an opaque colour (the web view's background) names it as
    // `backdrop`: the tile is painted over it, so it is opaque and goes on
    // the screen as a copy rather than a blend. A key in a field keeps such
    // a tile: the field alone is painted anew into it (BareField), on the
    // tile's own pixels, so that it shows the typed text as a tile painted
    // afresh would, at any scroll offset.
    static constexpr double kTileScreens = 3;
    void draw(cg::Context& context, const Rect& visible, std::optional<cg::Color> backdrop = std::nullopt) const;
    // What the last frame drew of the page, from its tile: a copy of its
    // pixels and where they lie (page coordinates); none without a tile.
    struct Drawn {
        cg::Image image;
        Rect rect;
    };
    std::optional<Drawn> lastDrawn() const;

    // What a press can hit as the last layout placed it (WebPressIndex.h):
    // made by every layout, on the thread that lays the page out; none
    // before the first.
    std::shared_ptr<const WebPressIndex> pressIndex() const { return m_pressIndex; }
    // The navigation a target of the press index starts on this page, or
    // on one made again of the same markup: a link's, or the form a
    // submitting control sends, with its fields as they are now.
    std::optional<Navigation> navigation(const WebPressIndex::Target& target) const;
    // A link's or a submit button's navigation at a point of the page, by
    // the layout engine's own lookup (as textFieldAt's): a walk from the
    // page's root, which the press index spares a press; tests check the
    // index against it, the bench times it.
    std::optional<Navigation> navigationAt(Point point) const;

    // ---- Text fields: the page's <input>s one types into, each known by its
    // index among the page's inputs. What is typed is kept by the page in
    // one place: it outlives the parses a layout may do, is what the field
    // shows and what its form sends.
    std::optional<int> textFieldAt(Point point) const;
    std::optional<int> textFieldNamed(const std::string& name) const;
    std::string fieldText(int field) const;
    // Shows at the next paint, with no parse or layout (the field's box
    // does not depend on its text), on the thread that draws the page:
    // only the field's box (fieldFrame) is painted again.
    void setFieldText(int field, std::string text);
    // What was typed, by field: a page made again of the same markup takes
    // it (Given::typed).
    const std::map<int, std::string>& typedText() const;
    // The field's box, and where the caret stands after its text (page
    // coordinates, as laid out).
    std::optional<Rect> fieldFrame(int field) const;
    std::optional<Rect> caretRect(int field) const;
    // The navigation the field's form makes when Return is pressed in it.
    std::optional<Navigation> submission(int field) const;

    // Lets go of what drawing made with the drawing thread's fonts, so that
    // the page may then be freed on another thread; the next paint makes it
    // again.
    void forgetDrawing();

    // An image that was asked for arrived (or failed: none); the next
    // layout places it.
    void setImage(const std::string& url, std::optional<cg::Image> image);

    const std::string& title() const;
    // The page's readable text, white space collapsed.
    std::string text() const;

    // The markup as the parser gets it: cut to kMaxInput, nesting bounded,
    // its style sheets bounded (WebPageStyle.h); with how many selectors
    // of its style sheets were kept and how many left out.
    struct StyleCounts {
        int kept { 0 };
        int leftOut { 0 };
    };
    static std::string boundedMarkup(std::string_view html, StyleCounts* style = nullptr);

private:
    friend class WebPageTestAccess;
    // A typed field's box on a tile's page as the page paints it without
    // the field's text, at `area` (whole pixels of the tile): a key copies
    // it into the tile and then draws the text alone, where and under the
    // clips the page's paint would draw it, as nothing of the page is
    // painted over the text (`alone`); otherwise the page is painted there.
    struct BareField {
        Rect area;
        cg::Image image;
        bool alone { false };
        int textX { 0 }, textY { 0 };
        std::vector<Rect> clips;
    };
    struct Tile {
        std::unique_ptr<cg::RasterContext> surface;  // its origin at rect's
        cg::Image image;  // the surface's pixels, not a copy
        Rect rect;  // in page coordinates
        double scale { 0 };
        std::uint64_t layout { 0 };
        std::optional<cg::Color> backdrop;
        // Fields typed into since it last showed their text: painted anew
        // into it before it is drawn, since a key must not paint the page
        // again.
        std::set<int> typedFields;
        std::map<int, BareField> bareFields;
        // The rows painted, one run in page coordinates (none when equal):
        // the others hold what the pixels held before, and show nowhere.
        double paintedTop { 0 };
        double paintedBottom { 0 };
    };
    void paint(cg::Context& context, const Rect& visible) const;
    // Lets go of the tile, whose pixels the next tile of any page may take.
    void letGoOfTile() const;
    // The field's bare box for `area` at the tile's scale: painted when
    // there is none for that area.
    const BareField& bareField(int field, const Rect& area) const;
    // Paints `area` of the page over the tile's backdrop on `surface`
    // (which holds the page from `area`'s top left, on the tile's pixels),
    // taking on the way the bare box of each field on its `rows`: the first
    // key in a field then paints none of the page, however long it is.
    std::map<int, BareField> paintTakingBareFields(
        cg::RasterContext& surface, const Rect& area, const Rect& rows) const;
    // Paints the rows of the tile that `visible` shows and it has not
    // painted, with a few more in the way it scrolls: a frame paints what
    // it shows, not the whole tile, so a first frame or one at a new width
    // costs a screen's paint. False when there was no memory to paint
    // them with.
    bool paintRowsShowing(const Rect& visible) const;
    // Paints the tile's rows from `top` to `bottom` (page coordinates).
    bool paintRows(double top, double bottom) const;
    // Paints the fields typed into since the tile showed them into it.
    void showTypedText() const;
    // A key's frame, whose clip lies within the one field typed into:
    // its bare box and text go straight onto the surface, and the tile is
    // mended when a frame shows more of it. False when that cannot be.
    bool drawTypedFieldAlone(cg::RasterContext& surface, const Rect& visible) const;
    void drawFieldText(cg::Context& context, int field, const BareField& bare, const Rect& visible) const;
    void parse();
    // What a press can hit as now laid out, from what the parse noted a
    // press may start (WebPageContainer::pressable), and the page's
    // submitting controls in document order.
    std::shared_ptr<const WebPressIndex> makePressIndex();
    // An <a href>'s target: its link, or an inert one for a script link
    // (none for another element).
    std::optional<WebPressIndex::Target> linkTarget(const litehtml::element& element) const;
    // Lays out too deeply nested boxes as blocks, and keeps what that leaves
    // of the layout's budget for the floats.
    void boundBoxes();
    // Renders the document `width` wide, its floats priced for that width.
    void render(int width);
    // Once a page whose making held more than this at its most is freed
    // (or given up), or one after which the allocator holds more than this
    // free (what other threads freed), what it freed goes back to
    // the system (a page that made less is left to the allocator for the
    // next: giving its memory back made the next 200 KB article fault all
    // of it in again, slower by half or more on a busy machine).
    static constexpr std::int64_t kReturnFreedMemoryPast = 28 * 1024 * 1024;
    static void returnFreedMemory(std::int64_t madeBytes);
    // The first input in document order that matches.
    std::shared_ptr<litehtml::element> findInput(const std::function<bool(const WebFormInput&)>& matches) const;
    // The field one types into of that index, in the page's tree: found at
    // once, as a key, a tap and a paint ask for theirs.
    WebFormInput* textField(int field) const;
    // What the form around `inside` sends (with `submitter`, when a button
    // sent it).
    std::optional<Navigation> formSubmission(
        const std::shared_ptr<litehtml::element>& inside, const std::shared_ptr<litehtml::element>& submitter) const;

    // Counts the page among those alive from before its other members are
    // made until after they go, a making given up half way too.
    struct Counted {
        Counted();
        ~Counted();
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    } m_counted;
    std::unique_ptr<WebPageContainer> m_container;
    StopFlag m_stop;
    // The making's budget, what it holds so far, and the thread that makes
    // it (which catches WebPageStopped).
    std::int64_t m_makingBudget;
    std::int64_t m_madeBytes { 0 };
    std::int64_t m_peakBytes { 0 };  // the most it held: decides the trim
    std::int64_t m_held { 0 };  // drawn from the process's budget between its making's steps and once made
    bool m_freeing { false };
    WebPageMakingBudget::Work m_work;
    std::thread::id m_makingThread;
    bool m_keepsDrawn { false };  // what it holds between its making's steps (GivingWay)
    std::string m_markup;  // bounded, parsed again when a word must break
    std::shared_ptr<litehtml::document> m_document;
    double m_width { 0 };
    double m_height { 0 };
    int m_laidOutWidth { -1 };
    bool m_needsLayout { true };
    std::uint64_t m_layouts { 0 };  // layouts done, so a tile knows its own
    double m_lastLayoutSeconds { 0 };
    // The layout's budget left for floats, and the narrowest width they
    // were priced for since.
    std::int64_t m_floatBudget { kLayoutBudget };
    int m_floatsPricedFor { std::numeric_limits<int>::max() };
    std::int64_t m_floatSteps { 0 };  // what the floats kept were priced at
    std::int64_t m_inlineSteps { 0 };  // what nested inline elements cost a layout
    int m_parses { 0 };
    std::shared_ptr<const WebPressIndex> m_pressIndex;
    // The submitting controls by their index (WebPressIndex::Target), as
    // the last press index counted them.
    std::vector<std::weak_ptr<litehtml::element>> m_submitters;
    // What a paint may pass over, by the last layout of this document.
    std::unique_ptr<WebPaintCulling> m_paintCulling;
    mutable std::optional<Tile> m_tile;
};

}  // namespace ui
