#pragma once
// The web view: it loads a URL, an HTML string or data, tells its delegate
// about the load as the platform does (should start, then did start and did
// finish or did fail on later turns of the main run loop), and shows an HTML
// page laid out with its style (WebPage) in a scroll view of its own.
//
// A URL is fetched over the network (http and https only; any other scheme
// fails with the URL domain's -1002), on the main run loop. A reply of any
// status is a page, as the platform shows error pages; only a failed load
// reaches didFailLoad, with the network's error. Each redirect is asked of
// the delegate like a navigation (type Other); a refused one ends the load
// with "WebKitErrorDomain" 102 (frame load interrupted, the URL under
// NSErrorFailingURLKey), more than 20 with
// the URL domain's -1007. Tests may install a fetcher of their own in its
// place.
//
// A page's images come through the same fetcher, each once, after the page
// finished; they are decoded away from the main run loop (a PNG of
// cg::Image::kMaxPixels takes 0.18 s), one at a time in the order they
// arrived, and the page is laid out again at the window's next layout
// after they come back, the one its next frame draws (one that fails
// keeps its box). A page's decoded images together hold at most
// kPageImagePixels: one past what is left is refused before its pixels
// are made and keeps its box as a failed one does. A tap on a link or a
// submit button asks the delegate first ("link clicked", "form
// submitted": a form's fields go URL-encoded in the query) and then loads
// it. A tap starts what was under the finger at its press, though the page
// be laid out again before it lifts: the press is looked up, once it is a
// tap, in the press index of the layout the last frame drew
// (WebPressIndex.h), and a drag or a wheel step looks nothing up. A tap on a text field makes the view
// the first responder for that field: it shows a caret after the field's
// text, takes typing and Backspace, and Return sends the field's form; a
// tap elsewhere ends the editing. What was typed is what the form sends. Text that is not
// HTML shows as plain text, other content its address. No script runs.
//
// A load that fails (the network's error, or too many redirects) leaves no
// page: the view shows its failure message, never the address, and a tap
// loads the same address again. A refused navigation is no failure.
//
// With scalesPageToFit a page wider than the view is drawn smaller to fit
// its width; without, it scrolls sideways.
//
// A page is made (parsed, styled and laid out) away from the main run loop,
// on the web page making threads (WebPageMakingPool.h), so that drawing,
// input and timers go on meanwhile, and never behind another view's page;
// the load finishes when it is made. One whose making passed one of its
// bounds, counted the same on any machine however busy (its memory and its
// work: WebPage::makingBudgetFor, makingWorkFor), or, as a last resort
// against a making stuck where nothing counts, took
// WebPage::makingStuckAfter() of its thread's processor time (a page
// waiting for its turn, for memory or for a processor spends none), is
// given up: the log names its address, the bound and its count then, the
// load fails with the URL domain's time-out (-1001), the view shows its
// failure message, and the page's making stops at its next allocation
// where a making may stop (WebPageMakingBudget.h), freeing what it made;
// the next page does not wait for that. A page whose
// layout took longer than kMainThreadLayout is laid out again (for a new
// width, an image's arrival) the same way: made again away from the main
// run loop, the page it replaces shown until the window's next layout
// after it is made, the one the next frame draws (at once when none is
// shown, or the view is in no window). So is a page whose layout on the
// main run loop found a word to break: that would parse the page again,
// which has no bound there; it is drawn with the word whole meanwhile. The
// page shown stays, drawn and edited, until the one made again replaces
// it; the two together are held to what one making may hold. A page that
// would not fit beside itself (what its making held against what the
// budget leaves; or whose new making was given up for memory) is laid out
// again itself, on a making thread, at the new width: no second parse or
// copy. While it is away the main run loop does not touch it: the view
// draws what its last frame drew of it (scrolling moves it; what lies
// outside it shows the view's background), a press does nothing, the field
// being edited stays the one keys go to (what is typed meanwhile, Return
// included, goes to the page when it is shown again), and images that
// arrive wait for it. It comes back as a page made again does. A layout
// given up on the way (its memory, work or time, counted as a making's) is
// laid out again at its old width there, and the page comes back as it was
// shown, clipped to the view, and stays so. Two pages made of more than
// kLargePageMarkup are never made at once (WebPageMakingPool.h). A page is freed
// on the making thread: a page of 1 MB takes 30 to 100 ms to free.
//
// Typing goes into the page shown, in place, at the next frame whatever the
// page cost to make (WebPage::setFieldText): the page keeps a field's text,
// and it is what the field shows, what textFieldText answers and what the
// form sends. A page made again starts from the text typed so far and, when
// it replaces the one shown, takes what was typed meanwhile.
//
// What a view's pages hold counts against the process's budget with the
// makings (WebPageMakingMemory.h). When a making needs room, the pages of
// views not on screen (View::isOnScreen) are let go, the least lately drawn
// first, a page being made again among them (its making stops); such a view
// keeps the page's markup, what was typed into it and where it was scrolled
// to, and makes it again when it is drawn or laid out on screen: shown late,
// at the same place, with the same text, waiting for the room the pages on
// screen hold rather than fail. The page on screen is never let go.

#include "platform/uikit/KeyInput.h"
#include "platform/uikit/ScrollView.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingMemory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Error;
}

namespace ui {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& url, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const ns::Error&) {}
};

class TapGestureRecognizer;
class WebPage;

class WebView : public ScrollView, public KeyInput, private WebPageMakingMemory::Holder {
public:
    // What a fetch brought: the body and the reply's type and charset.
    struct Page {
        std::string content;
        std::string mimeType;
        std::string textEncodingName;
        // Set when the reply was a redirect to this URL; the view asks its
        // delegate before it goes there.
        std::string redirectURL {};
    };
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr long kFrameLoadInterrupted = 102;
    static constexpr int kMaxRedirects = 20;
    // The page, or none and the error. Called on the main thread.
    using FetchCompletion = std::function<void(std::optional<Page> page, const ns::Error& error)>;
    // Stops the fetch it came from; its completion is then never called.
    using CancelFetch = std::function<void()>;
    using Fetcher = std::function<CancelFetch(const std::string& url, FetchCompletion completion)>;
    // Replaces the network fetcher; nullptr puts it back.
    static void setFetcher(Fetcher fetcher);
    // Makes "WebView" and its "scalesPageToFit" known to layout files. The
    // program and the test programs call it as they set up.
    static void registerLayoutClass();

    // How soon a making's time is looked at again, at the soonest.
    static constexpr double kMakingTimeLookedAtAfter = 0.1;
    // The longest layout the main run loop does again (at a new width, for
    // an image's arrival): half a frame at 60 per second, so that the
    // frame's drawing and input keep the other half. Measured by the
    // page's last layout: ordinary pages (a form, a tab's page) take 1 to 4
    // ms, a 200 KB article 30 to 50 ms. On a busy machine a layout measures
    // longer, and the page is then made away until one measures less.
    static constexpr double kMainThreadLayout = 0.008;
    // A page takes up to about 360 bytes for each byte of its markup (one-
    // letter words; an article 130): two of 256 KB take at most 185 MB.
    static constexpr std::size_t kLargePageMarkup = 256 * 1024;
    // 96 MB of decoded images for a page: with a page of 1 MB (about 150
    // MB, its drawing tile included) within those 300 MB.
    static constexpr long long kPageImagePixels = 24LL * 1024 * 1024;
    // Tests: another processor time past which a making is taken to be
    // stuck (a negative one puts WebPage::makingStuckAfter() back).
    static void setPageMakingTimeout(double seconds);

    explicit WebView(Rect frame = {});
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadRequest(const std::string& url);
    void loadHTMLString(std::string html, std::string baseURL = {});
    void loadData(std::vector<std::uint8_t> data, std::string mimeType, std::string textEncodingName,
        std::string baseURL = {});
    void reload();
    void stopLoading();

    // The URL asked for (or the base URL of a string or data).
    const std::string& url() const { return m_url; }
    // The HTML given, or the body the fetcher brought, with its type and
    // charset as given or as the reply named them.
    const std::string& content() const;
    const std::string& mimeType() const { return m_page.mimeType; }
    const std::string& textEncodingName() const { return m_page.textEncodingName; }
    bool isLoading() const { return m_loading; }
    // The last load failed and nothing has been loaded since.
    bool loadFailed() const { return m_failed; }
    // What the view shows after a failed load; nothing when empty.
    const std::string& failureMessage() const { return m_failureMessage; }
    void setFailureMessage(std::string message);
    bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool scales);

    // The laid-out page (none before a page arrived, for content that is
    // not text, or while it is laid out again away), its readable text and
    // its title.
    const WebPage* page() const { return m_document.get(); }
    std::string pageText() const;
    std::string pageTitle() const;

    // The text field being edited (its index among the page's inputs).
    std::optional<int> editedField() const { return m_editedField; }
    // A named text field's box in the view's coordinates (a finger taps
    // it), and its text as the page shows it and its form sends it: typed,
    // or the page's.
    std::optional<Rect> textFieldFrame(const std::string& name) const;
    std::string textFieldText(const std::string& name) const;

    // KeyInput: to the edited field.
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    bool hasText() const override;
    bool canBecomeFirstResponder() const override { return m_editedField.has_value(); }

    void drawRect(cg::Context& context, const Rect& rect) override;
    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch>& touches) override;

protected:
    void didResignFirstResponder() override;

private:
    friend class WebViewTestAccess;
    // WebPageMakingMemory::Holder: on the main run loop.
    bool mayLetGo() const override;
    bool stays() const override;
    std::int64_t heldBytes() const override;
    void letGoForRoom() override;
    // The page let go for room made again, now that it is shown.
    void makeAgainOnceShown();
    void edit(std::optional<int> field);
    // Whether a key goes to the edited field: on the page shown, or while
    // it is away to the text kept for it.
    bool takesKeys() const;
    std::string editedText() const;
    void setEditedText(std::string text);
    // Sends the field's form, as Return in it does.
    void submit(int field);
    // Starts making the page of what the load brought; false when it is
    // not a page (not text).
    bool makeDocument();
    // Makes the page of m_html away from the main run loop, laid out for
    // the view as it is, from what the shown page was given, if any.
    // `makingBudget`: less than the page's own (WebPage::makingBudgetFor).
    // `comesBack`: a page let go for room, which waits for the pages that
    // stay (WebPage::GivingWay).
    void makeAway(
        WebPage::Given given, std::optional<std::int64_t> makingBudget = std::nullopt, bool comesBack = false);
    void pageMade(std::uint64_t making, std::shared_ptr<WebPage> page, double scale,
        std::optional<WebPageStopped> givenUp);
    // The page made away replaces the one shown; the scale it is drawn at.
    double showMadePage();
    // Lays the page shown out again away from the main run loop.
    void makeAgainAway();
    // Sends the page shown itself to a making thread to be laid out again
    // for the view as it is.
    void layOutAway();
    // Whether a layout at the view's size would change the page shown.
    bool layoutChanges() const;
    // A making's number and stop flag, for the view's size as it is.
    std::shared_ptr<std::atomic<bool>> startMaking();
    // Runs the making's work on a making thread, with its time-out.
    void sendAway(std::function<void()> work, bool large);
    // Whether the making has taken its time, and if not when to look again.
    void checkMakingTimeAfter(double seconds);
    void checkMakingTime(std::uint64_t making);
    // Given up past one of its bounds: logged, with its count.
    void makingTimedOut(std::uint64_t making, const WebPageStopped& why);
    void logGivenUp(const WebPageStopped& why) const;
    // Frees the page away from the main run loop, after this view's work
    // asked for before.
    void letGo(std::shared_ptr<WebPage> page);
    void stopMaking();
    void layoutPage();
    // The page shown as laid out, drawn at the scale.
    void showLaidOut(double scale);
    void requestImage(const std::string& url);
    void imageArrived(std::uint64_t generation, const std::string& url, std::optional<Page> reply);
    void imageDecoded(std::uint64_t generation, const std::string& url, std::optional<cg::Image> image);
    // A press at a point of the view, on the page of a load as its last
    // layout placed it: what it hit is looked up when it becomes a tap.
    struct Press {
        std::uint64_t generation;
        std::shared_ptr<const WebPressIndex> index;
        Point inPage;
    };
    Press pressAt(Point inView) const;
    void handleTap();

    // Without a page the URL goes to the fetcher.
    void start(std::string url, WebViewNavigationType type, std::optional<Page> page);
    void begin(std::string url, std::optional<Page> page, bool announce);
    void followRedirect(std::string url);
    void finish(std::uint64_t generation, std::optional<Page> page, const ns::Error* error);
    // The load's end: its page shown (or its content, when not a page).
    void finishLoad();
    void cancelFetch();
    void fail(const ns::Error& error);
    // Takes the page given, its content into the shared body.
    void takePage(Page page);
    std::size_t markupBytes() const { return m_html ? m_html->size() : 0; }
    // Draws what its body and markup hold from the making memory, or gives
    // back what they no longer hold: kept while its page is let go, they
    // are never room for another.
    void holdMarkup();
    void drawFailure(cg::Context& context);

    std::weak_ptr<WebViewDelegate> m_delegate;
    std::string m_url;
    Page m_page;  // its content moved into m_body once the page is given
    std::shared_ptr<const std::string> m_body;
    std::int64_t m_markupHeld { 0 };  // drawn for m_body and m_html
    CancelFetch m_cancelFetch;
    bool m_fetched { false };
    bool m_loading { false };
    bool m_failed { false };
    std::string m_failureMessage;
    int m_redirects { 0 };
    bool m_scalesPageToFit { false };
    std::uint64_t m_generation { 0 };
    std::shared_ptr<WebPage> m_document;
    // A page made away, shown at the window's next layout.
    struct MadePage {
        std::shared_ptr<WebPage> page;
        Size size;
        bool scales;
        double scale;  // as laid out there: shown without another layout
    };
    std::optional<MadePage> m_madePage;
    std::vector<CancelFetch> m_imageFetches;
    std::shared_ptr<TapGestureRecognizer> m_tap;
    double m_pageScale { 1 };
    // What a press can hit on the page as drawn: its last layout's.
    std::shared_ptr<const WebPressIndex> m_pressIndex;
    // Where the finger's press landed, for the tap it becomes.
    std::optional<Press> m_pressed;
    std::optional<int> m_editedField;
    // The page being made away, if any: its number, its stop flag, the
    // time-out's timer.
    std::uint64_t m_making { 0 };
    std::uint64_t m_makings { 0 };
    std::shared_ptr<std::atomic<bool>> m_makingStop;
    std::uint64_t m_makingTimer { 0 };
    Size m_makingSize;
    bool m_makingScales { false };
    bool m_laidOutScales { false };
    bool m_makeAgain { false };   // the shown page changed while it was made again
    bool m_madeAwayGaveUp { false };  // a page made again ran out of time: the shown one stays
    // The pixels the page's images may still take; used on the image queue.
    std::shared_ptr<long long> m_imagePixelsLeft;
    // What the page was made from, held once and never changed: a making
    // away shares it, so a large page's markup is not copied on the main
    // thread (2 MB faulted in and freed there took several milliseconds).
    std::shared_ptr<const std::string> m_html;
    Size m_laidOutFor;            // the view's size the shown page was laid out for
    // While a page is made again: images that arrived for it. (Text typed
    // meanwhile goes to the page shown, which hands it on.)
    std::vector<std::pair<std::string, std::optional<cg::Image>>> m_imagesWhileMaking;
    // A page let go for room, and what was typed into it, put back when it
    // is made again.
    bool m_pageLetGo { false };
    std::map<int, std::string> m_typedWhenLetGo;
    // The page shown while it is laid out again away (layOutAway): what it
    // was laid out for and what it holds, and its flag that the view let
    // it go (a layout given up on the way is then not done again).
    struct Away {
        Size size;
        bool scales { false };
        std::int64_t heldBytes { 0 };
        std::shared_ptr<std::atomic<bool>> letGo;
        // Given up at its time-out: why, logged when it comes back.
        std::optional<WebPageStopped> timedOut {};
    };
    std::optional<Away> m_away;
    // The field being edited when the page went away, and its text as typed
    // since, given to the page when it is shown again (and its form sent
    // then, when Return was pressed meanwhile).
    struct TypedAway {
        int field;
        std::string text;
        bool returnPressed { false };
    };
    std::optional<TypedAway> m_typedAway;
    // What the last frame drew of the page sent away, drawn in its place
    // until the page is drawn again.
    std::optional<WebPage::Drawn> m_drawnBeforeAway;
};

}  // namespace ui
