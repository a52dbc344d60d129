#include "platform/web/WebView.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MarkupEscape.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/net/TextEncoding.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "platform/uikit/LayoutLoader.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/TextCaret.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingBudget.h"
#include "platform/web/WebPageMakingPool.h"
#include "platform/web/WebViewTestAccess.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// One page load over the network, on the main run loop. It keeps itself
// alive until the load ends or is cancelled.
class NetworkFetch final : public net::URLConnectionDelegate {
public:
    static WebView::CancelFetch start(const std::string& url, WebView::FetchCompletion completion)
    {
        auto fetch = std::make_shared<NetworkFetch>();
        fetch->m_completion = std::move(completion);
        fetch->m_self = fetch;
        // An unparsable URL or a scheme other than http(s) fails through the
        // delegate like any other load.
        fetch->m_connection = net::URLConnection::create(net::URLRequest(net::URL::fromString(url)), fetch);
        fetch->m_connection->scheduleInRunLoop(ns::RunLoop::main());
        fetch->m_connection->start();
        return [weak = std::weak_ptr<NetworkFetch>(fetch)] {
            if (auto fetch = weak.lock()) {
                fetch->m_connection->cancel();
                fetch->m_self.reset();
            }
        };
    }

    // The view follows a redirect itself, after asking its delegate.
    std::optional<net::URLRequest> willSendRequest(
        net::URLConnection&, net::URLRequest request, const net::HTTPURLResponse&) override
    {
        m_redirectURL = request.url()->absoluteString();
        return std::nullopt;
    }
    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response) override
    {
        m_page = { {}, response.MIMEType(), response.textEncodingName().value_or(""), m_redirectURL };
    }
    std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override
    {
        m_page.content.append(data.begin(), data.end());
        return data.size();
    }
    void didFinishLoading(net::URLConnection&) override { end(std::move(m_page), ns::Error()); }
    void didFailWithError(net::URLConnection&, const ns::Error& error) override { end(std::nullopt, error); }

private:
    void end(std::optional<WebView::Page> page, const ns::Error& error)
    {
        auto keep = std::move(m_self);
        m_completion(std::move(page), error);
    }

    std::shared_ptr<NetworkFetch> m_self;
    std::shared_ptr<net::URLConnection> m_connection;
    WebView::FetchCompletion m_completion;
    WebView::Page m_page;
    std::string m_redirectURL;
};

WebView::Fetcher& fetcher()
{
    static WebView::Fetcher installed = NetworkFetch::start;
    return installed;
}

double& makingTimeout()
{
    static double seconds = WebPage::makingStuckAfter();
    return seconds;
}

std::int64_t& makingWork()
{
    static std::int64_t steps = 0;
    return steps;
}

double& mainThreadLayout()
{
    static double seconds = WebView::kMainThreadLayout;
    return seconds;
}

WebPageMakingPool& makingPool() { return WebPageMakingPool::shared(); }

// A page's last reference goes on the making threads, after what it drew
// with this thread's fonts: freeing a page of 1 MB takes 30 to 100 ms. Its
// view's work runs in order, so a page let go before another is made is
// freed first.
void freeAway(std::shared_ptr<WebPage> page, WebPageMakingPool::Owner view)
{
    if (!page)
        return;
    page->markFreeing();
    page->forgetDrawing();
    makingPool().async([page = std::move(page)]() mutable { page.reset(); }, nullptr, false, view);
}

// Page images are decoded one at a time, in the order they arrived, off
// the making thread, which may be busy with a page for seconds.
const std::shared_ptr<gcd::Queue>& imageQueue()
{
    static const std::shared_ptr<gcd::Queue> queue = gcd::Queue::serial("web page images");
    return queue;
}

long long pixelsOf(const cg::Image& image)
{
    long long pixels = (long long)image.pixelWidth() * image.pixelHeight();
    for (const auto& frame : image.frames())
        pixels += (long long)frame.pixelWidth() * frame.pixelHeight();
    return pixels;
}

// A page laid out for a view: the scale it is drawn at, and whether every
// word too wide for its box was broken (a layout that may not parse leaves
// them whole).
struct LaidOut {
    double scale { 1 };
    bool wordsBroken { true };
};

LaidOut layOut(WebPage& page, Size size, bool scalesToFit, WebPage::Parse parse)
{
    LaidOut laidOut;
    laidOut.wordsBroken = page.layout(size.width, size.height, parse);
    if (scalesToFit && page.width() > size.width && size.width > 0) {
        laidOut.scale = size.width / page.width();
        const bool broken = page.layout(page.width(), size.height / laidOut.scale, parse);
        laidOut.wordsBroken = laidOut.wordsBroken && broken;
    }
    return laidOut;
}

// What the page's tile will hold for a view of `size`: kTileScreens of it
// at the screen's scale (WebPage::draw).
std::int64_t tileBytesFor(Size size)
{
    const double pixels = std::max(Screen::main().scale(), 1.0);
    return std::int64_t(size.width * pixels) * std::int64_t(size.height * WebPage::kTileScreens * pixels) * 4;
}

}  // namespace

void WebView::letGo(std::shared_ptr<WebPage> page) { freeAway(std::move(page), this); }

void WebView::setPageMakingTimeout(double seconds)
{
    makingTimeout() = seconds < 0 ? WebPage::makingStuckAfter() : seconds;
}

void WebViewTestAccess::setPageMakingWork(std::int64_t steps) { makingWork() = std::max<std::int64_t>(steps, 0); }

void WebViewTestAccess::setMainThreadLayout(double seconds)
{
    mainThreadLayout() = seconds < 0 ? WebView::kMainThreadLayout : seconds;
}

void WebView::setFetcher(Fetcher f)
{
    fetcher() = f ? std::move(f) : Fetcher(NetworkFetch::start);
}

WebView::WebView(Rect frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::white());
    m_tap = TapGestureRecognizer::make([this](GestureRecognizer& tap) {
        if (tap.state() == GestureRecognizer::State::Ended)
            handleTap();
    });
    addGestureRecognizer(m_tap);
    makingPool().start();
}

WebView::~WebView()
{
    // Given up first, so that the page let go does not wait behind a
    // making that is stuck.
    WebPageMakingMemory::shared().forget(*this);
    stopMaking();
    letGo(std::move(m_document));
    if (m_madePage)
        letGo(std::move(m_madePage->page));
    cancelFetch();
    for (auto& cancel : m_imageFetches) {
        if (cancel)
            cancel();
    }
    WebPageMakingMemory::shared().letGoOfMarkup(m_markupHeld);
}

void WebView::registerLayoutClass()
{
    LayoutLoader::registerClass("WebView", [] { return std::make_shared<WebView>(); },
        { LayoutLoader::booleanProperty<WebView>(
            "scalesPageToFit", &WebView::setScalesPageToFit, &WebView::scalesPageToFit) });
}

void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
    layoutPage();
}

void WebView::setFailureMessage(std::string message)
{
    m_failureMessage = std::move(message);
    if (m_failed)
        setNeedsDisplay();
}

void WebView::loadRequest(const std::string& url)
{
    start(url, WebViewNavigationType::Other, std::nullopt);
}

void WebView::loadHTMLString(std::string html, std::string baseURL)
{
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other,
        Page { std::move(html), "text/html", {} });
}

void WebView::loadData(std::vector<std::uint8_t> data, std::string mimeType, std::string textEncodingName,
    std::string baseURL)
{
    start(baseURL.empty() ? "about:blank" : std::move(baseURL), WebViewNavigationType::Other,
        Page { std::string(data.begin(), data.end()), std::move(mimeType), std::move(textEncodingName) });
}

void WebView::reload()
{
    if (m_url.empty())
        return;
    std::optional<Page> again;
    if (!m_fetched) {
        again = m_page;
        again->content = content();
    }
    start(m_url, WebViewNavigationType::Reload, std::move(again));
}

void WebView::stopLoading()
{
    // A page made again for a new layout is no load.
    if (m_loading)
        stopMaking();
    cancelFetch();
    ++m_generation;
    m_loading = false;
}

void WebView::start(std::string url, WebViewNavigationType type, std::optional<Page> page)
{
    if (auto d = delegate(); d && !d->shouldStartLoad(*this, url, type))
        return;
    m_redirects = 0;
    begin(std::move(url), std::move(page), true);
}

void WebView::followRedirect(std::string url)
{
    m_loading = false;
    m_cancelFetch = nullptr;
    auto d = delegate();
    if (++m_redirects > kMaxRedirects) {
        fail(net::URLError::make(net::URLError::HTTPTooManyRedirects, url));
        return;
    }
    if (d && !d->shouldStartLoad(*this, url, WebViewNavigationType::Other)) {
        ns::Error interrupted = ns::Error::make(kWebKitErrorDomain, kFrameLoadInterrupted, "Frame load interrupted");
        interrupted.userInfo()[ns::Error::kFailingURLKey] = url;
        if (auto again = delegate())
            again->didFailLoad(*this, interrupted);
        return;
    }
    begin(std::move(url), std::nullopt, false);
}

void WebView::begin(std::string url, std::optional<Page> page, bool announce)
{
    cancelFetch();
    edit(std::nullopt);
    std::uint64_t generation = ++m_generation;
    m_url = std::move(url);
    m_fetched = !page;
    takePage(page ? std::move(*page) : Page());
    stopMaking();
    letGo(std::move(m_document));
    if (auto made = std::exchange(m_madePage, std::nullopt))
        letGo(std::move(made->page));
    WebPageMakingMemory::shared().forget(*this);
    m_pageLetGo = false;
    m_typedWhenLetGo.clear();
    m_pressIndex.reset();
    m_imagePixelsLeft = std::make_shared<long long>(kPageImagePixels);
    m_html.reset();
    holdMarkup();
    m_imagesWhileMaking.clear();
    m_madeAwayGaveUp = false;
    m_makeAgain = false;
    m_away.reset();
    m_typedAway.reset();
    m_drawnBeforeAway.reset();
    m_failed = false;
    for (auto& cancel : std::exchange(m_imageFetches, {})) {
        if (cancel)
            cancel();
    }
    setContentSize({});
    setContentOffset({});
    m_loading = true;
    setNeedsDisplay();
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::RunLoop::main().post([weak, generation, announce] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->m_generation != generation)
            return;
        if (auto d = self->delegate(); d && announce)
            d->webViewDidStartLoad(*self);
        if (!self->m_fetched) {
            // Nothing to fetch: the page is what we have.
            ns::RunLoop::main().post([weak, generation] {
                if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                    self->finish(generation, std::nullopt, nullptr);
            });
            return;
        }
        CancelFetch cancel = fetcher()(self->m_url, [weak, generation](std::optional<Page> page, const ns::Error& error) {
            const ns::Error* failure = page ? nullptr : &error;
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->finish(generation, std::move(page), failure);
        });
        // A fetcher may complete before it returns.
        if (self->m_loading && self->m_generation == generation)
            self->m_cancelFetch = std::move(cancel);
    });
}

void WebView::cancelFetch()
{
    if (auto cancel = std::exchange(m_cancelFetch, nullptr))
        cancel();
}

void WebView::finish(std::uint64_t generation, std::optional<Page> page, const ns::Error* error)
{
    if (generation != m_generation || !m_loading)
        return;
    if (page && !page->redirectURL.empty()) {
        followRedirect(std::move(page->redirectURL));
        return;
    }
    m_cancelFetch = nullptr;
    if (error) {
        m_loading = false;
        fail(*error);
        return;
    }
    if (page)
        takePage(std::move(*page));
    // A page finishes the load once it is made (pageMade).
    if (!makeDocument())
        finishLoad();
}

void WebView::finishLoad()
{
    m_loading = false;
    setNeedsDisplay();
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::fail(const ns::Error& error)
{
    m_failed = true;
    setNeedsDisplay();
    if (auto d = delegate())
        d->didFailLoad(*this, error);
}

const std::string& WebView::content() const
{
    static const std::string none;
    return m_body ? *m_body : none;
}

void WebView::takePage(Page page)
{
    m_body = std::make_shared<const std::string>(std::move(page.content));
    page.content = {};
    m_page = std::move(page);
    holdMarkup();
}

void WebView::holdMarkup()
{
    std::int64_t bytes = m_body ? std::int64_t(m_body->capacity()) : 0;
    if (m_html && m_html != m_body)
        bytes += std::int64_t(m_html->capacity());
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    if (bytes > m_markupHeld)
        memory.holdMarkup(bytes - m_markupHeld);
    else
        memory.letGoOfMarkup(m_markupHeld - bytes);
    m_markupHeld = bytes;
}

bool WebView::makeDocument()
{
    letGo(std::move(m_document));
    // The body itself when the engine can read it as it is.
    std::shared_ptr<const std::string> text = m_body;
    // The layout engine reads UTF-8.
    if (!m_page.textEncodingName.empty()) {
        auto code = net::TextEncoding::fromIANACharsetName(m_page.textEncodingName);
        if (code && *code != net::TextEncoding::UTF8) {
            if (auto decoded = net::TextEncoding::decode(*text, *code))
                text = std::make_shared<const std::string>(std::move(*decoded));
        }
    }
    if (ns::hasPrefix(m_page.mimeType, "text/plain"))
        text = std::make_shared<const std::string>(
            "<pre style=\"white-space: pre-wrap\">" + ns::markupEscape(*text) + "</pre>");
    else if (!ns::hasPrefix(m_page.mimeType, "text/html"))
        return false;
    m_html = std::move(text);
    holdMarkup();
    makeAway({});
    return true;
}

std::shared_ptr<std::atomic<bool>> WebView::startMaking()
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_making = ++m_makings;
    m_makingStop = stop;
    m_makingSize = bounds().size;
    m_makingScales = m_scalesPageToFit;
    return stop;
}

void WebView::sendAway(std::function<void()> work, bool large)
{
    makingPool().async(std::move(work), m_makingStop, large, this);
    if (makingTimeout() > 0)
        checkMakingTimeAfter(makingTimeout());
}

void WebView::makeAway(WebPage::Given given, std::optional<std::int64_t> makingBudget, bool comesBack)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    const std::uint64_t generation = m_generation;
    auto stop = startMaking();
    const std::uint64_t making = m_making;
    const std::int64_t tileBytes = tileBytesFor(m_makingSize);
    // Pages past the budget let go first. What the pages on screen leave
    // is looked at as the making draws, not here: they change meanwhile.
    WebPageMakingMemory::shared().makeRoom();
    makingBudget = makingBudget.value_or(WebPage::makingBudgetFor(markupBytes()));
    WebPage::ImageRequest request = [weak, generation](const std::string& url) {
        // Asked while the page is made: fetched on the main run loop.
        ns::RunLoop::main().post([weak, generation, url] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (self && self->m_generation == generation)
                self->requestImage(url);
        });
    };
    // Made again, from the start, each time it gave way to other makings
    // and was given its room: it waits without its thread.
    const bool large = markupBytes() > kLargePageMarkup;
    auto make = std::make_shared<std::function<void()>>();
    *make = [again = std::weak_ptr(make), weak, making, owner = static_cast<WebPageMakingPool::Owner>(this),
                html = m_html, url = m_url, stop, size = m_makingSize, scales = m_scalesPageToFit,
                given = std::move(given), request, tileBytes, makingBudget, large,
                givingWay = WebPage::GivingWay { 0, comesBack, tileBytes },
                work = makingWork() > 0 ? std::optional(makingWork()) : std::nullopt]() mutable {
        std::shared_ptr<WebPage> page;
        double scale = 1;
        std::optional<WebPageStopped> givenUp;
        try {
            page = std::make_shared<WebPage>(*html, url, request, stop, given, makingBudget, work, nullptr, &givingWay);
            scale = layOut(*page, size, scales, WebPage::Parse::Allowed).scale;
            page->holdMemory(tileBytes);
        } catch (const WebPageStopped& stopped) {
            page.reset();
            givenUp = stopped;
        }
        if (givenUp && givenUp->bound == WebPageStopped::Bound::OtherMakings && givingWay.room > 0) {
            WebPageMakingMemory::shared().whenRoom(
                givingWay.room, stop.get(),
                [make = again.lock(), stop, large, owner, room = givingWay.room](bool given) {
                    if (!given)
                        return;  // its view gave it up
                    makingPool().async(
                        [make, room] {
                            WebPageMakingMemory::shared().reserveHere(room);
                            (*make)();
                        },
                        stop, large, owner);
                },
                givingWay.forPagesThatStay);
            return;
        }
        ns::RunLoop::main().post([weak, making, owner, page = std::move(page), scale, givenUp]() mutable {
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->pageMade(making, std::move(page), scale, givenUp);
            else
                freeAway(std::move(page), owner);
        });
    };
    sendAway([make] { (*make)(); }, large);
}

void WebView::layOutAway()
{
    std::weak_ptr<Responder> weak = weak_from_this();
    // Drawn in its place meanwhile: what the last frame drew of it (or,
    // when no frame drew it since it came back, what was drawn before).
    if (auto drawn = m_document->lastDrawn())
        m_drawnBeforeAway = std::move(drawn);
    auto letGoFlag = std::make_shared<std::atomic<bool>>(false);
    m_away = Away { m_laidOutFor, m_laidOutScales, m_document->heldBytes(), letGoFlag };
    // Nothing may touch it here until it comes back: a press finds nothing,
    // and the field being edited takes keys into a copy of its text, given
    // to the page when it is shown again.
    if (m_editedField)
        m_typedAway = TypedAway { *m_editedField, m_document->fieldText(*m_editedField) };
    m_pressIndex.reset();
    m_pressed.reset();
    std::shared_ptr<WebPage> page = std::move(m_document);
    page->forgetDrawing();
    auto stop = startMaking();
    auto layOutAgain = [weak, making = m_making, owner = static_cast<WebPageMakingPool::Owner>(this), page, stop,
                           letGoFlag, size = m_makingSize, scales = m_makingScales, shownSize = m_away->size,
                           shownScales = m_away->scales, tileBytes = tileBytesFor(m_makingSize),
                           bytes = WebPage::makingBudgetFor(markupBytes()),
                           work = makingWork() > 0 ? makingWork() : WebPage::makingWorkFor(markupBytes())]() mutable {
        // Held as a making is: what the layout adds to the page against
        // what the pages shown leave (WebPageMakingBudget caps it there),
        // its work, its time, and the stop flag.
        page->endMaking();
        double scale = 1;
        std::optional<WebPageStopped> givenUp;
        try {
            std::int64_t added = 0;
            WebPageMakingBudget::Work counted { 0, work, 0, std::int64_t(WebPage::makingStuckAfter() * 1e9) };
            WebPageMakingBudget budget(added, bytes, stop.get(), nullptr, &counted);
            scale = layOut(*page, size, scales, WebPage::Parse::Never).scale;
        } catch (const WebPageStopped& stopped) {
            givenUp = stopped;
            // Stopped half way: laid out again as it was shown, with no
            // bound (it was laid out so before), unless the view let it go.
            if (!letGoFlag->load())
                scale = layOut(*page, shownSize, shownScales, WebPage::Parse::Never).scale;
        }
        page->holdMemory(tileBytes);
        ns::RunLoop::main().post([weak, making, owner, page = std::move(page), scale, givenUp]() mutable {
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->pageMade(making, std::move(page), scale, givenUp);
            else
                freeAway(std::move(page), owner);
        });
    };
    // Not a large making: a layout parses nothing and allocates little.
    sendAway(std::move(layOutAgain), false);
    setNeedsDisplay();
}

void WebView::checkMakingTimeAfter(double seconds)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    m_makingTimer = ns::performAfterDelay(seconds, [weak, making = m_making] {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
            self->checkMakingTime(making);
    });
}

void WebView::checkMakingTime(std::uint64_t making)
{
    if (making != m_making)
        return;
    // The making's own processor time, from its start: a page waiting its
    // turn or for memory, or whose thread waits for a processor, spends
    // none.
    const double spent = makingPool().processorSeconds(m_makingStop);
    if (spent >= makingTimeout())
        return makingTimedOut(making, WebPageStopped { WebPageStopped::Bound::Time, std::int64_t(spent * 1e9) });
    checkMakingTimeAfter(std::max(makingTimeout() - spent, kMakingTimeLookedAtAfter));
}

void WebView::stopMaking()
{
    if (m_away)
        m_away->letGo->store(true);
    makingPool().giveUp(m_makingStop);
    m_makingStop.reset();
    if (m_making)
        ns::RunLoop::main().cancelTimer(m_makingTimer);
    m_making = 0;
}

void WebView::pageMade(
    std::uint64_t making, std::shared_ptr<WebPage> page, double scale, std::optional<WebPageStopped> givenUp)
{
    if (making != m_making) {
        letGo(std::move(page));  // given up
        return;
    }
    if (!page)
        return makingTimedOut(making, givenUp.value_or(WebPageStopped {}));  // past one of its bounds
    ns::RunLoop::main().cancelTimer(m_makingTimer);
    m_making = 0;
    m_makingStop.reset();
    Size size = m_makingSize;
    bool scales = m_makingScales;
    if (auto away = std::exchange(m_away, std::nullopt); away && givenUp) {
        // The page shown, laid out again away and given up on the way: back
        // as it was shown, and not laid out again away.
        logGivenUp(away->timedOut.value_or(*givenUp));
        m_madeAwayGaveUp = true;
        size = away->size;
        scales = away->scales;
    }
    // The load's own page, not one made again for a new layout.
    const bool loaded = m_loading;
    // What came for it while it was made.
    for (auto& [url, image] : std::exchange(m_imagesWhileMaking, {}))
        page->setImage(url, std::move(image));
    m_madePage = MadePage { std::move(page), size, scales, scale };
    WebPageMakingMemory::shared().used(*this);
    // It replaces the page shown at the window's next layout, the one the
    // next frame draws: until then a press lands on the page drawn. With
    // none drawn, or no window to draw it, at once.
    if ((!m_document && !m_drawnBeforeAway) || !window())
        layoutPage();
    else
        setNeedsLayout();
    if (loaded)
        finishLoad();
}

double WebView::showMadePage()
{
    MadePage made = std::move(*std::exchange(m_madePage, std::nullopt));
    // What was typed into the page it replaces since it was asked for:
    // the text of every field as it stands now.
    if (m_document) {
        for (const auto& [field, text] : m_document->typedText())
            made.page->setFieldText(field, text);
    }
    if (auto typed = std::exchange(m_typedAway, std::nullopt)) {
        made.page->setFieldText(typed->field, std::move(typed->text));
        if (typed->returnPressed) {
            // Sent after the layout that shows the page, not from within it.
            std::weak_ptr<Responder> weak = weak_from_this();
            ns::RunLoop::main().post([weak, generation = m_generation, field = typed->field] {
                auto self = std::static_pointer_cast<WebView>(weak.lock());
                if (self && self->m_generation == generation && self->m_document)
                    self->submit(field);
            });
        }
    }
    letGo(std::exchange(m_document, std::move(made.page)));
    m_laidOutFor = made.size;
    m_laidOutScales = made.scales;
    return made.scale;
}

void WebView::logGivenUp(const WebPageStopped& why) const
{
    ns::logf("Web page %s given up: past its %s bound, at %lld", m_url.c_str(), WebPageStopped::nameOf(why.bound),
        static_cast<long long>(why.count));
}

void WebView::makingTimedOut(std::uint64_t making, const WebPageStopped& why)
{
    if (making != m_making)
        return;
    if (m_away) {
        // The page shown is away: stopped, it comes back laid out as it
        // was shown (pageMade), where it is logged.
        m_away->timedOut = why;
        makingPool().giveUp(m_makingStop);
        return;
    }
    stopMaking();
    logGivenUp(why);
    if (m_document) {
        // Made again for a new layout. Given up for memory, the page shown
        // is laid out again itself, unless that would not change it (words
        // to break, which needs a parse); otherwise it stays as it was laid
        // out, clipped to the view.
        const bool forMemory = why.bound == WebPageStopped::Bound::Memory || why.bound == WebPageStopped::Bound::OtherMakings;
        if (forMemory && layoutChanges())
            layOutAway();
        else
            m_madeAwayGaveUp = true;
        return;
    }
    // The load's page: none to show.
    m_loading = false;
    fail(net::URLError::make(net::URLError::TimedOut, m_url));
}

void WebView::requestImage(const std::string& url)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    std::uint64_t generation = m_generation;
    auto done = std::make_shared<bool>(false);
    CancelFetch cancel = fetcher()(url, [weak, generation, url, done](std::optional<Page> reply, const ns::Error&) {
        *done = true;
        if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
            self->imageArrived(generation, url, std::move(reply));
    });
    if (!*done)
        m_imageFetches.push_back(std::move(cancel));
}

void WebView::imageArrived(std::uint64_t generation, const std::string& url, std::optional<Page> reply)
{
    if (generation != m_generation || (!m_document && !m_making))
        return;
    std::weak_ptr<Responder> weak = weak_from_this();
    imageQueue()->async([weak, generation, url, reply = std::move(reply), left = m_imagePixelsLeft]() mutable {
        std::optional<cg::Image> image;
        if (reply) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply->content.data());
            image = cg::Image::decode(std::span(bytes, reply->content.size()), 1, nullptr, *left);
            if (image)
                *left -= pixelsOf(*image);
            reply.reset();
        }
        ns::RunLoop::main().post([weak, generation, url, image = std::move(image)]() mutable {
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->imageDecoded(generation, url, std::move(image));
        });
    });
}

void WebView::imageDecoded(std::uint64_t generation, const std::string& url, std::optional<cg::Image> image)
{
    if (generation != m_generation || (!m_document && !m_making))
        return;
    // The page being made gets it when it is made, one made and not yet
    // shown at once.
    if (m_making)
        m_imagesWhileMaking.emplace_back(url, image);
    if (m_madePage)
        m_madePage->page->setImage(url, image);
    if (!m_document)
        return;
    m_document->setImage(url, std::move(image));
    // Placed by the window's next layout, the one its next frame draws, so
    // that a finger aims at the page as drawn until then; images that
    // arrive together are placed by one layout.
    setNeedsLayout();
}

bool WebView::layoutChanges() const
{
    return m_document->needsLayout() || bounds().size != m_laidOutFor || m_scalesPageToFit != m_laidOutScales;
}

void WebView::makeAgainAway()
{
    if (m_madeAwayGaveUp)
        return;
    if (m_making) {
        m_makeAgain = true;
        return;
    }
    m_makeAgain = false;
    // The page shown stays until the new one replaces it, so the new one
    // may hold what one making may less what the shown one holds. One that
    // would not fit (it would make what the shown one did) is not made:
    // the page shown is laid out again itself, unless only a parse would
    // change it (words to break).
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    memory.makeRoom();
    const std::int64_t besideShown = std::max<std::int64_t>(0, WebPage::kMakingBudget - m_document->madeBytes());
    const std::int64_t budget = std::min(WebPage::makingBudgetFor(markupBytes()), besideShown);
    const std::int64_t room = std::min(budget, memory.roomBesideKeptPages() - tileBytesFor(bounds().size));
    if (m_document->madeBytes() > room && layoutChanges()) {
        layOutAway();
        return;
    }
    // It starts from the text typed so far; what is typed meanwhile goes
    // to the page shown, and to the new one when it replaces it.
    makeAway(m_document->given(), budget);
}

// A page being made again may go too: its making stops. Not one laid out
// again away, which comes back as soon.
bool WebView::mayLetGo() const { return !m_loading && !m_away && !isOnScreen(); }

// Only a page on screen keeps its room: one off screen being loaded or laid
// out again away may go once it is back. (Counted as staying, a page shown
// for its load held the makings of seven other views to what it left.)
bool WebView::stays() const { return isOnScreen(); }

std::int64_t WebView::heldBytes() const
{
    return (m_document ? m_document->heldBytes() : 0) + (m_madePage ? m_madePage->page->heldBytes() : 0)
        + (m_away ? m_away->heldBytes : 0);
}

void WebView::letGoForRoom()
{
    if (!m_document && !m_madePage)
        return;
    // Made again of its markup when shown, with what was typed (the page
    // shown has it all; one made and not yet shown started from it). The
    // content's size and offset stay, so that it shows where it was read.
    const WebPage& latest = m_document ? *m_document : *m_madePage->page;
    m_typedWhenLetGo = latest.typedText();
    m_pageLetGo = true;
    stopMaking();
    m_makeAgain = false;
    m_madeAwayGaveUp = false;
    m_imagesWhileMaking.clear();
    edit(std::nullopt);
    letGo(std::move(m_document));
    if (auto made = std::exchange(m_madePage, std::nullopt))
        letGo(std::move(made->page));
    m_pressIndex.reset();
    WebPageMakingMemory::shared().forget(*this);
}

void WebView::makeAgainOnceShown()
{
    if (!m_pageLetGo || m_making)
        return;
    m_pageLetGo = false;
    m_imagePixelsLeft = std::make_shared<long long>(kPageImagePixels);
    WebPage::Given given;
    given.typed = std::move(m_typedWhenLetGo);
    // It waits for room however long the pages shown hold it, rather than
    // come back as the failure text.
    makeAway(std::move(given), std::nullopt, true);
}

void WebView::layoutPage()
{
    if (m_pageLetGo && isOnScreen())
        makeAgainOnceShown();
    if (m_madePage) {
        // Drawn as it was made, whatever follows. Not laid out here: a page
        // drawn smaller to fit was last laid out at its own width, and
        // laying it out at the view's again would cost the loop two layouts.
        showLaidOut(showMadePage());
    }
    if (!m_document)
        return;
    if (!layoutChanges()) {
        // Laid out as shown. Not asked again: a page drawn smaller to fit
        // was last laid out at its own width, not the view's.
        m_makeAgain = false;
        return;
    }
    if (m_document->lastLayoutSeconds() > mainThreadLayout()) {
        // Too slow for the main run loop: made again away from it, the page
        // shown until then.
        makeAgainAway();
        return;
    }
    const Size size = bounds().size;
    m_laidOutFor = size;
    m_laidOutScales = m_scalesPageToFit;
    // Never parsed here: a parse has no bound on the main run loop (3.5 MB
    // of style rules took seconds). Words that must break are left whole,
    // drawn so until the page made again away from it replaces this one.
    const LaidOut laidOut = layOut(*m_document, size, m_scalesPageToFit, WebPage::Parse::Never);
    showLaidOut(laidOut.scale);
    if (!laidOut.wordsBroken) {
        makeAgainAway();
        return;
    }
    if (m_makeAgain && !m_making) {
        m_makeAgain = false;
        layoutPage();
    }
}

void WebView::showLaidOut(double scale)
{
    m_pageScale = scale;
    // What a press finds from the frame this layout brings.
    m_pressIndex = m_document->pressIndex();
    // The same size set again would ask for another layout, and so a
    // repaint of the whole view at every frame after this one.
    Size content { m_document->width() * m_pageScale, m_document->height() * m_pageScale };
    if (content != contentSize())
        setContentSize(content);
    setNeedsDisplay();
}

void WebView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    layoutPage();
    // A page swapped in sets the content's size, which asks this view's
    // layout again: done in this pass. Asked within a frame's layout, it
    // would wait for a frame that nothing asks for.
    layoutIfNeeded();
}

std::string WebView::pageText() const { return m_document ? m_document->text() : std::string(); }

std::string WebView::pageTitle() const { return m_document ? m_document->title() : std::string(); }

WebView::Press WebView::pressAt(Point inView) const
{
    return { m_generation, m_pressIndex, { inView.x / m_pageScale, inView.y / m_pageScale } };
}

void WebView::touchesBegan(const std::vector<Touch>& touches)
{
    // A tap starts what was under the finger when it came down: the page
    // may be laid out again (an image arriving above) before it lifts. It
    // is looked up once the tap is known: a drag or a wheel step looks
    // nothing up.
    if (!touches.empty())
        m_pressed = pressAt(touches.front().locationInView(this));
    ScrollView::touchesBegan(touches);
}

void WebView::handleTap()
{
    auto pressed = std::exchange(m_pressed, std::nullopt);
    if (!m_document) {
        // The server may answer again by now.
        if (m_failed)
            reload();
        return;
    }
    // The press is what the person aimed at, on the page as drawn then; a
    // tap whose press this view did not see (or that went to an earlier
    // load) is taken where it lifts.
    const Press press = pressed && pressed->generation == m_generation ? *pressed : pressAt(m_tap->locationInView(this));
    const WebPressIndex::Target* target = press.index ? press.index->at(press.inPage) : nullptr;
    if (target && target->kind == WebPressIndex::Target::Kind::TextField) {
        edit(target->index);
        return;
    }
    edit(std::nullopt);
    auto navigation = target ? m_document->navigation(*target) : std::nullopt;
    if (!navigation)
        return;
    // A link to a place in this page only tells the delegate.
    auto hash = navigation->url.find('#');
    if (navigation->kind == WebPage::Navigation::Kind::Link && hash != std::string::npos
        && navigation->url.substr(0, hash) == m_url.substr(0, m_url.find('#'))) {
        if (auto d = delegate())
            d->shouldStartLoad(*this, navigation->url, WebViewNavigationType::LinkClicked);
        return;
    }
    start(navigation->url,
        navigation->kind == WebPage::Navigation::Kind::Link ? WebViewNavigationType::LinkClicked
                                                            : WebViewNavigationType::FormSubmitted,
        std::nullopt);
}

// ---- Editing a text field ---------------------------------------------------

void WebView::edit(std::optional<int> field)
{
    if (field == m_editedField)
        return;
    m_editedField = field;
    if (field) {
        if (!becomeFirstResponder())
            m_editedField.reset();
    } else if (isFirstResponder()) {
        resignFirstResponder();
    }
    setNeedsDisplay();
}

void WebView::didResignFirstResponder()
{
    m_editedField.reset();
    setNeedsDisplay();
}

bool WebView::takesKeys() const { return m_editedField && isFirstResponder() && (m_document || m_typedAway); }

std::string WebView::editedText() const
{
    return m_document ? m_document->fieldText(*m_editedField) : m_typedAway->text;
}

void WebView::insertText(std::string_view text)
{
    if (!takesKeys())
        return;
    if (text == "\n") {
        // Return sends the field's form, as a browser does; with the page
        // away, once it is back with what was typed.
        if (!m_document)
            m_typedAway->returnPressed = true;
        else
            submit(*m_editedField);
        return;
    }
    if (text == "\t" || (!m_document && m_typedAway->returnPressed))
        return;
    setEditedText(editedText() + std::string(text));
}

void WebView::deleteBackward()
{
    if (!takesKeys() || (!m_document && m_typedAway->returnPressed))
        return;
    std::string text = editedText();
    if (!text.empty())
        setEditedText(replacing(text, rangeOfLastCharacter(text), {}));
}

bool WebView::hasText() const { return takesKeys() && !editedText().empty(); }

void WebView::submit(int field)
{
    if (auto navigation = m_document->submission(field))
        start(navigation->url, WebViewNavigationType::FormSubmitted, std::nullopt);
}

void WebView::setEditedText(std::string text)
{
    if (!m_document) {
        // The page is away: shown with the text when it comes back.
        m_typedAway->text = std::move(text);
        return;
    }
    // Shown in place at the next frame, however long the page took to make:
    // the field and the caret before and after are all that change.
    auto caretBefore = m_document->caretRect(*m_editedField);
    m_document->setFieldText(*m_editedField, std::move(text));
    auto frame = m_document->fieldFrame(*m_editedField);
    auto caretAfter = m_document->caretRect(*m_editedField);
    if (!frame || !caretBefore || !caretAfter) {
        setNeedsDisplay();
        return;
    }
    Rect changed = frame->united(*caretBefore).united(*caretAfter);
    setNeedsDisplayInRect({ changed.minX() * m_pageScale, changed.minY() * m_pageScale, changed.width() * m_pageScale,
        changed.height() * m_pageScale });
}

std::optional<Rect> WebView::textFieldFrame(const std::string& name) const
{
    auto field = m_document ? m_document->textFieldNamed(name) : std::nullopt;
    auto frame = field ? m_document->fieldFrame(*field) : std::nullopt;
    if (!frame)
        return std::nullopt;
    return Rect { frame->minX() * m_pageScale, frame->minY() * m_pageScale, frame->width() * m_pageScale,
        frame->height() * m_pageScale };
}

std::string WebView::textFieldText(const std::string& name) const
{
    auto field = m_document ? m_document->textFieldNamed(name) : std::nullopt;
    return field ? m_document->fieldText(*field) : std::string();
}

// ---- Drawing -----------------------------------------------------------------

void WebView::drawRect(cg::Context& context, const Rect& rect)
{
    if (m_failed) {
        drawFailure(context);
        return;
    }
    if (m_url.empty())
        return;
    if (m_document) {
        context.save();
        context.scale(m_pageScale, m_pageScale);
        // The view's background lies under the page (blended alike only
        // when nothing above makes it see-through).
        std::optional<Color> backdrop;
        if (context.state().alpha >= 1)
            backdrop = backgroundColor();
        m_document->draw(context,
            { rect.minX() / m_pageScale, rect.minY() / m_pageScale, rect.width() / m_pageScale,
                rect.height() / m_pageScale },
            backdrop);
        if (auto caret = m_editedField ? m_document->caretRect(*m_editedField) : std::nullopt)
            TextCaret::draw(context, caret->insetBy(0, 3));
        context.restore();
        m_drawnBeforeAway.reset();
        WebPageMakingMemory::shared().used(*this);
        return;
    }
    if (m_drawnBeforeAway) {
        // The page is laid out again away: what was drawn of it, in place.
        context.save();
        context.scale(m_pageScale, m_pageScale);
        context.drawImage(m_drawnBeforeAway->image, m_drawnBeforeAway->rect);
        context.restore();
        return;
    }
    if (m_pageLetGo) {
        // Shown again: made after this frame, drawn when made.
        std::weak_ptr<Responder> weak = weak_from_this();
        ns::RunLoop::main().post([weak] {
            if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
                self->makeAgainOnceShown();
        });
        return;
    }
    // Nothing while the page is made (for the load, or again without the
    // large one it replaces).
    if (m_loading || m_making)
        return;
    Rect box = bounds().insetBy(8, 8);
    context.setFillColor(Color::fromRGB(0xF0F0F0));
    context.fillRect(box);
    context.setFillColor(Color::fromRGB(0x808080));
    context.drawText(m_url, box.insetBy(8, 8), cg::Font::systemFont(12), cg::LineBreakMode::CharWrap);
}

void WebView::drawFailure(cg::Context& context)
{
    if (m_failureMessage.empty())
        return;
    // In the middle of what shows, wherever the view is scrolled to.
    Rect box = bounds().insetBy(16, 16);
    cg::TextLayout message = context.layoutText(
        m_failureMessage, cg::Font::systemFont(14), box.size, cg::LineBreakMode::WordWrap, cg::TextAlignment::Center);
    context.setFillColor(Color::fromRGB(0x808080));
    context.drawText(message, { box.minX(), box.midY() - message.size().height / 2 });
}

}  // namespace ui
