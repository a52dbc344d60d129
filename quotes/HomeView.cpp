/*
 * Runs the home screen: a paged grid of buttons that opens other screens, and above it a picture
 * strip that steps by itself. The strip has two sources, the advert list requested by addPicture()
 * and the cached slideshow of imageJudgmentAndLoad(). They share the scroll view, m_stripButtons
 * and m_stepTimer, so each build begins with clearStrip(). Each has its own data and tap handler:
 * m_topArray with btnClick(), m_slideFrames with topButAction(). viewDidLoad() sets up the views
 * and then watches for the network, which triggers the adverts. Delayed callbacks hold the screen
 * weakly.
 */
#include "quotes/HomeView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/libs/http/Reachability.h"
#include "AFLib/libs/http/views/ButtonQuillane.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/TabBarController.h"
#include "platform/web/WebView.h"
#include "quotes/HomeSlideshow.h"
#include "quotes/MarketSelfView.h"
#include "quotes/MarketView.h"
#include "quotes/QVCalendarView.h"
#include "quotes/QVEtf.h"
#include "quotes/QVGoldPriceView.h"
#include "shell/AccountScreens.h"
#include "shell/AppServices.h"
#include "shell/QVAboutView.h"
#include "shell/SharedActions.h"
#include "shell/web/BRMDownloadController.h"
#include "shell/web/EMJiaoyiCL.h"
#include "shell/web/EMTopButViewController.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/QVBbsView.h"
#include "shell/web/QVExpertsView.h"
#include "shell/web/QVGoldTradeView.h"
#include "shell/web/TAWebView.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "shell/web/apnsWebView.h"

#include <algorithm>
#include <cmath>

namespace {

// Weak, so manager() does not keep the screen alive: it returns null before viewDidLoad() and
// again once the screen is destroyed.
std::weak_ptr<HomeView> s_manager;

std::string withoutSlashes(std::string text)
{
    std::erase(text, '/');
    return text;
}

// Gives openHeld() its factory as a plain function, for screens that need no setup after
// construction.
template <typename Screen>
std::shared_ptr<Screen> made()
{
    return std::make_shared<Screen>();
}

}  // namespace

HomeView::HomeView()
    : AppViewController(kLayoutName)
{
    // Each row pairs an outlet with the action of its tap. The actions capture nothing and get the
    // screen as an argument. Numbers do not carry over between names: but_4 opens the web page
    // with flag 6, while but4Action() opens QVEtf.
    m_grid = {
        { "but_1", [](HomeView& h) { h.but1Action(); } },
        { "but_2", [](HomeView& h) { h.butActionWebWithFlag(2); } },
        { "but_3",
            [](HomeView& h) {
                if (h.m_makeNewsView)
                    h.open(h.m_makeNewsView());
            } },
        { "but_4", [](HomeView& h) { h.butActionWebWithFlag(6); } },
        { "but_5", [](HomeView& h) { h.butActionWebWithFlag(7); } },
        { "but_6", [](HomeView& h) { h.butActionWebWithFlag(12); } },
        { "but_7", [](HomeView& h) { h.openHeld(h.m_homeTAWebView, made<TAWebView>); } },
        { "but_8", [](HomeView& h) { h.openHeld(h.m_homeGoldTradeView, made<QVGoldTradeView>); } },
        { "but_9", [](HomeView& h) { h.openHeld(h.m_homeQVExpertsView, made<QVExpertsView>); } },
        { "but_10", [](HomeView& h) { h.openHeld(h.m_homeQvBbsView, made<QVBbsView>); } },
        { "but_11", [](HomeView& h) { h.butActionWebWithFlag(9); } },
        { "but_12", [](HomeView& h) { h.butActionWebWithFlag(10); } },
        { "but_13",
            [](HomeView& h) {
                if (auto screens = AppServices::shared().accountScreens())
                    h.open(screens->priceWarningMessages());
            } },
        { "but_14", [](HomeView& h) { h.butActionWebWithFlag(4); } },
        { "but_15", [](HomeView& h) { h.jiaoyicelue(); } },
        { "but_self", [](HomeView& h) { h.openLoginOrAccountPage(); } },
        { "butcal", [](HomeView& h) { h.open(std::make_shared<QVCalendarView>()); } },
        { "butyuyue", [](HomeView& h) { h.yuyuekaihu(); } },
        { "but_zaixianjiaoyi", [](HomeView& h) { h.butActionWebWithFlag(5); } },
        { "but_jiaoyicelue", [](HomeView& h) { h.butActionWebWithFlag(1); } },
        { "but_16", [](HomeView& h) { h.butActionWebWithFlag(11); } },
    };
    // The binding refers to the button slot inside each row, so m_grid must not be resized or
    // reassigned after this loop.
    for (GridButton& entry : m_grid)
        bindOutlet(entry.outlet, entry.button);
    bindAction("butAction:", [this](ui::Control& sender) { butAction(sender); });
    bindAction("homeTopButAction:", [this] { homeTopButAction(); });
    bindAction("but4Action:", [this] { but4Action(); });
    bindAction("but5Action:", [this] { but5Action(); });
    bindAction("but11Action:", [this] { but11Action(); });
    bindOutlet("top_scrollView", m_topScrollView);
    bindOutlet("topButControl", m_topButControl);
    bindOutlet("butScrollView", m_butScrollView);
    bindOutlet("butUIView", m_butUIView);
    bindOutlet("pageControl", m_pageControl);
    bindOutlet("home_bbView", m_homeBbView);
    bindOutlet("home_bbt", m_homeBbt);
    bindOutlet("home_bbl", m_homeBbl);
    bindOutlet("home_bbWeb", m_homeBbWeb);
}

// The callbacks hold the screen weakly, so they do not stop by themselves: without this the
// repeating timer would go on firing for a screen that is gone.
HomeView::~HomeView()
{
    if (m_stepTimer)
        m_stepTimer->invalidate();
    if (m_reachability)
        m_reachability->stopNotifier();
}

std::shared_ptr<HomeView> HomeView::manager() { return s_manager.lock(); }

// Works only while a shared_ptr owns the screen, so not from the constructor or the destructor.
std::shared_ptr<HomeView> HomeView::self() { return std::static_pointer_cast<HomeView>(shared_from_this()); }

void HomeView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(cg::Color::black());
    s_manager = self();
    initView();
}

void HomeView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    ns::logf(" home view  viewWillAppear");
}

// Sizes both scroll views, applies the compact frames where needed, then starts the network watch.
// Any outlet may be absent from the layout, so none is used unchecked.
void HomeView::initView()
{
    ns::requireMainThread();
    auto root = view();
    if (m_butScrollView && m_butUIView) {
        m_butScrollView->addSubview(m_butUIView);
        m_butScrollView->setContentSize({ 640, 280 });
        m_butScrollView->setPagingEnabled(true);
        m_butScrollView->setShowsHorizontalScrollIndicator(false);
        m_butScrollView->setShowsVerticalScrollIndicator(false);
        m_butScrollView->setDelegate(self());
    }
    if (m_pageControl) {
        m_pageControl->setNumberOfPages(2);
        m_pageControl->setCurrentPage(0);
    }
    if (m_topScrollView) {
        m_topScrollView->setPagingEnabled(true);
        m_topScrollView->setShowsHorizontalScrollIndicator(false);
        m_topScrollView->setShowsVerticalScrollIndicator(false);
        m_topScrollView->setContentInset({});
        m_topScrollView->setContentSize({ kStripPageWidth, 108 });
        m_topScrollView->setDelegate(self());
    }
    // Both stay hidden until there is something to show: the control until a strip is built, the
    // panel until homeWebLoadWithUrl().
    if (m_topButControl)
        m_topButControl->setHidden(true);
    if (m_homeBbView)
        m_homeBbView->setHidden(true);

    // The shorter phone gets the compact layout.
    if (AFUtils::currentResolution() != 3) {
        if (m_topScrollView) {
            m_topScrollView->setContentSize({ kStripPageWidth, 80 });
            m_topScrollView->setFrame(ui::Rect(20, 30, 280, 80));
        }
        if (m_topButControl)
            m_topButControl->setFrame(ui::Rect(141, 85, 38, 36));
        if (m_butScrollView)
            m_butScrollView->setFrame(ui::Rect(0, 126, 320, 280));
        if (m_pageControl)
            m_pageControl->setFrame(ui::Rect(127, 400, 66, 36));
        if (m_homeBbWeb) {
            ui::Rect frame = m_homeBbWeb->frame();
            m_homeBbWeb->setFrame(ui::Rect(frame.origin, { frame.size.width, frame.size.height - 88 }));
        }
    }
    // Each call puts its view above the ones before it. In the compact layout the strip ends at
    // 110 and its page control starts at 85, so the control has to follow the strip to stay
    // visible.
    for (const auto& front : std::initializer_list<std::shared_ptr<ui::View>> { m_topScrollView, m_topButControl,
             m_butScrollView })
        if (front)
            root->bringSubviewToFront(*front);

    // The strip loads whenever the watched host becomes reachable.
    std::string host = ns::Configuration::shared().string("home.reachabilityHost", "127.0.0.1");
    m_reachability = Reachability::reachabilityWithHostname(host);
    if (!m_reachability)
        return;
    std::weak_ptr<HomeView> weak = self();
    // The hop to the main queue is needed because addPicture() requires the main thread. Each time
    // this block runs the advert list is requested anew, and a usable reply rebuilds the strip.
    m_reachability->setReachableBlock([weak](Reachability&) {
        gcd::Queue::main()->async([weak] {
            ns::logf("net REACHABLE!");
            if (auto home = weak.lock())
                home->addPicture();
        });
    });
    m_reachability->setUnreachableBlock(
        [](Reachability&) { gcd::Queue::main()->async([] { ns::logf("net UNREACHABLE!"); }); });
    // Started last, so that the first change finds both blocks in place.
    m_reachability->startNotifier();
}

// ---- Advert strip

void HomeView::addPicture()
{
    ns::requireMainThread();
    std::weak_ptr<HomeView> weak = self();
    AFNetManager::httpPostAsync([weak](std::optional<std::string> body, std::optional<ns::Error>) {
        if (auto home = weak.lock())
            home->advertListReply(body);
    });
}

// A failed request, unreadable JSON or an empty list leaves the strip as it is; only a list with
// at least one frame replaces it.
void HomeView::advertListReply(const std::optional<std::string>& body)
{
    if (!body)
        return;
    std::optional<ns::Value> reply = ns::JsonSerialization::JSONObjectWithData(*body);
    if (!reply || !reply->is_object())
        return;
    const ns::Value* frames = ns::find(*reply, "frame");
    if (!frames || !frames->is_array() || frames->empty())
        return;
    // frames points into reply, so the list is copied out while reply still exists.
    std::vector<ns::Value> list;
    for (const ns::Value& frame : *frames)
        list.push_back(frame);
    rebuildStrip(std::move(list));
}

// Builds the advert strip with one button per frame, tagged kStripTagBase plus the index so that
// btnClick() can find the frame again. m_stripPictures and m_stripButtons grow in step: index i
// means the same page in both and in m_topArray.
void HomeView::rebuildStrip(std::vector<ns::Value> frames)
{
    if (!m_topScrollView)
        return;
    clearStrip();
    m_topArray = std::move(frames);

    bool tall = AFUtils::currentResolution() == 3;
    double h = tall ? 108 : 88;
    ui::Image placeholder = ui::Image::named(tall ? "iPhone5.jpg" : "iPhone4.jpg");
    ui::Rect frame = m_topScrollView->frame();
    m_topScrollView->setFrame(ui::Rect(frame.origin, { frame.size.width, h }));
    m_topScrollView->setContentSize({ kStripPageWidth * double(m_topArray.size()), h });
    if (m_topButControl) {
        m_topButControl->setHidden(false);
        m_topButControl->setNumberOfPages(int(m_topArray.size()));
        m_topButControl->setCurrentPage(0);
    }
    m_stripPlaceholder = placeholder;
    for (std::size_t i = 0; i < m_topArray.size(); ++i) {
        // An image address that is no URL ends the strip there, unstepped.
        auto url = net::URL::fromString(ns::stringForKey(m_topArray[i], "lowsrc"));
        if (!url) {
            loadShownStripPictures();
            return;
        }
        auto button = std::make_shared<ui::Button>(ui::Rect(kStripPageWidth * double(i), 0, kStripPageWidth, h));
        button->setTag(kStripTagBase + int(i));
        m_stripPictures.push_back({ *url, false });
        int tag = button->tag();
        std::weak_ptr<HomeView> weak = self();
        button->addAction(
            [weak, tag] {
                if (auto home = weak.lock())
                    home->btnClick(tag);
            },
            ui::Control::TouchUpInside);
        m_topScrollView->addSubview(button);
        m_stripButtons.push_back(std::move(button));
    }
    // With two or more frames this already moves from page 0 to page 1 and starts the timer; with
    // one it stays put. The pictures are requested afterwards, for the offset reached.
    scrollPageToPage();
    loadShownStripPictures();
}

// Only the pages in view and the one the next step brings are fetched and
// decoded (showing the placeholder meanwhile); the others, out of sight,
// show nothing until they are about to come up.
void HomeView::loadShownStripPictures()
{
    // The slideshow and the logo fill m_stripButtons but not m_stripPictures, so for them
    // scrolling ends here.
    if (m_stripPictures.empty() || !m_topScrollView)
        return;
    const std::size_t count = m_stripPictures.size();
    // A pull past the left edge gives a negative offset, which must not reach the conversion to an
    // unsigned page. Halfway between pages 2 and 3 of four, x is 2.5: first is 2, last is 3, and
    // the loop also takes page 4, which wraps to 0.
    const double x = std::max(0.0, m_topScrollView->contentOffset().x) / kStripPageWidth;
    const auto first = std::size_t(std::floor(x)), last = std::size_t(std::ceil(x));
    for (std::size_t page = first; page <= last + 1; ++page) {
        StripPicture& picture = m_stripPictures[page % count];
        if (picture.requested || page % count >= m_stripButtons.size())
            continue;
        // Marked before the request, so a page is asked for once per strip although scrolling
        // calls this again and again.
        picture.requested = true;
        ButtonQuillane::setBackgroundImageForState(
            m_stripButtons[page % count], ui::Button::Normal, picture.url, m_stripPlaceholder);
    }
}

// Empties the strip and stops its timer. It uses m_topScrollView unchecked, so callers test it
// first. The offset is reset last: a scroll callback caused by it then finds no pictures and
// requests none.
void HomeView::clearStrip()
{
    stopStepping();
    for (const auto& button : m_stripButtons)
        button->removeFromSuperview();
    m_stripButtons.clear();
    m_stripPictures.clear();
    m_topScrollView->setContentOffset({ 0, 0 });
}

void HomeView::stopStepping()
{
    if (m_stepTimer)
        m_stepTimer->invalidate();
    // scrollPageToPage() takes a null timer as the sign to start a new one.
    m_stepTimer = nullptr;
}

void HomeView::scrollPageToPage()
{
    ns::requireMainThread();
    if (m_topArray.size() <= 1 || !m_topScrollView) {
        stopStepping();
        return;
    }
    // With three pages the offset goes to one width, then two, then back to 0, since the last page
    // starts at 3 - 1 widths.
    double x = std::trunc(m_topScrollView->contentOffset().x);
    if (x == kStripPageWidth * double(m_topArray.size() - 1))
        m_topScrollView->setContentOffset({ 0, 0 });
    else
        m_topScrollView->setContentOffset({ x + kStripPageWidth, 0 });
    // One stepping chain for the life of the strip.
    if (!m_stepTimer) {
        std::weak_ptr<HomeView> weak = self();
        m_stepTimer = ns::Timer::scheduled(kStepInterval, true, [weak](ns::Timer&) {
            if (auto home = weak.lock())
                home->scrollPageToPage();
        });
    }
}

void HomeView::btnClick(int tag)
{
    ns::requireMainThread();
    std::size_t index = std::size_t(tag - kStripTagBase);
    if (tag < kStripTagBase || index >= m_topArray.size())
        return;
    const ns::Value& frame = m_topArray[index];
    std::string href = ns::stringForKey(frame, "href");
    if (href == "#")
        return;
    // Only _blank goes to the URL opener; any other target, or none, opens a page here.
    // topButAction() differs: it ignores targets other than _self and _blank.
    if (ns::stringForKey(frame, "target") == "_blank") {
        svc::URLOpener::shared().openWebURL(href);
        return;
    }
    auto page = std::make_shared<EMViewKaihu>();
    page->setViewTitle(ns::stringForKey(frame, "title"));
    page->setViewUrl(href);
    page->setFlag(EMViewKaihu::kPageWithAddress);
    m_kaiHuView = page;
    open(page);
}

// One delegate serves both scroll views, so the sender is told apart by its address.
void HomeView::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    ns::requireMainThread();
    double x = scrollView.contentOffset().x;
    if (&scrollView == m_butScrollView.get()) {
        // The page changes at the half: x = 159 gives floor(-0.003) + 1 = 0, x = 160 gives 1. The
        // strip below does the same with a threshold of 140.
        if (x != 0 && m_pageControl)
            m_pageControl->setCurrentPage(int(std::floor((x - 160) / 320) + 1));
    } else if (&scrollView == m_topScrollView.get()) {
        if (m_topButControl)
            m_topButControl->setCurrentPage(int(std::floor((x - 140) / kStripPageWidth) + 1));
        // This brings in the remaining pictures as the strip moves.
        loadShownStripPictures();
    }
}

// ---- Slideshow

void HomeView::imageJudgmentAndLoad()
{
    // Shows what is on disk at once, then looks for a newer document in the background. "STR"
    // holds the text of the last document kept, "updatetime" the stamp of the last pictures
    // swapped in; they are stored separately because the stamp has to wait for its pictures.
    ns::requireMainThread();
    auto& defaults = ns::UserDefaults::standard();
    ns::logf("imagePath = %@", HomeSlideshow::imageFolder().string());
    std::optional<std::string> stored = defaults.stringForKey("STR");
    bool cached = ns::Files::exists(HomeSlideshow::imageFolder());
    // Pictures and text give the slideshow, no pictures give the logo. Pictures without a stored
    // text leave the strip as it is.
    if (cached && stored) {
        if (auto document = HomeSlideshow::parse(*stored))
            m_slideFrames = document->frames;
        setTopButTypeView(m_slideFrames.size());
    } else if (!cached) {
        justButToTopscrollview();
    }
    // Read here, so the background task works on copies. Without a stored stamp this is empty, and
    // any document with a non-empty stamp counts as new.
    std::string storedStamp = defaults.stringForKey("updatetime").value_or("");
    bool tall = AFUtils::currentResolution() == 3;
    std::string url = HomeSlideshow::documentUrl();
    std::weak_ptr<HomeView> weak = self();
    // The fetch and any downloads wait off the main thread.
    gcd::Queue::global()->async([weak, url, storedStamp, tall] {
        std::optional<std::string> text = HomeSlideshow::fetchOverNetwork(url);
        bool swapped = false;
        if (text)
            if (auto document = HomeSlideshow::parse(*text); document && document->updatetime != storedStamp)
                swapped = HomeSlideshow::downloadImages(*document, tall, HomeSlideshow::fetchOverNetwork);
        gcd::Queue::main()->async([weak, text, swapped] {
            if (auto home = weak.lock())
                home->slideshowFetched(text, swapped);
        });
    });
}

// Runs on the main queue with the fetched text and whether its pictures are now in the folder.
// Null text means the fetch failed and is the one case the user is told about; a text that does
// not parse changes nothing.
void HomeView::slideshowFetched(const std::optional<std::string>& text, bool imagesSwapped)
{
    if (!text) {
        auto alert = std::make_shared<ui::AlertView>("提示", "请检查网络是否连接！",
            std::weak_ptr<ui::AlertViewDelegate>(), "确定");
        alert->show();
        return;
    }
    auto& defaults = ns::UserDefaults::standard();
    std::optional<HomeSlideshow::Document> document = HomeSlideshow::parse(*text);
    if (!document)
        return;
    // The stamp is kept only with its images, so a failed download retries.
    if (imagesSwapped)
        defaults.setObject(document->updatetime, "updatetime");
    if (defaults.stringForKey("STR") == *text || !ns::Files::exists(HomeSlideshow::imageFolder()))
        return;
    defaults.setObject(*text, "STR");
    // Stored as text and one above the frame count: 3 frames give "4".
    defaults.setObject(ns::format("%d", int(document->frames.size()) + 1), "ImageNumber");
    m_slideFrames = document->frames;
    setTopButTypeView(m_slideFrames.size());
}

// Builds the slideshow strip from the files on disk. i counts from 1 because it is both the file
// number and the tag: button 3 sits at two page widths, shows image3 and opens m_slideFrames[2].
void HomeView::setTopButTypeView(std::size_t count)
{
    ns::requireMainThread();
    if (!m_topScrollView)
        return;
    clearStrip();
    double h = AFUtils::currentResolution() == 3 ? 108 : 80;
    for (std::size_t i = 1; i <= count; ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect(kStripPageWidth * double(i - 1), 0, kStripPageWidth, h));
        button->setTag(int(i));
        button->setBackgroundImage(ui::Image::withContentsOfFile(HomeSlideshow::imagePath(i).string()));
        std::weak_ptr<HomeView> weak = self();
        int tag = int(i);
        button->addAction(
            [weak, tag] {
                if (auto home = weak.lock())
                    home->topButAction(tag);
            },
            ui::Control::TouchUpInside);
        m_topScrollView->addSubview(button);
        m_stripButtons.push_back(std::move(button));
    }
    m_topScrollView->setContentSize({ kStripPageWidth * double(count), h });
    if (m_topButControl && count >= 2) {
        m_topButControl->setHidden(false);
        m_topButControl->setNumberOfPages(int(count));
    }
    // One timer for the strip, whatever the number of calls.
    std::weak_ptr<HomeView> weak = self();
    // clearStrip() has stopped any earlier timer, so only this one runs. With a single page
    // topAutoScroll() is already on the last page and stays at 0.
    m_stepTimer = ns::Timer::scheduled(kSlideshowInterval, true, [weak](ns::Timer&) {
        if (auto home = weak.lock())
            home->topAutoScroll();
    });
}

// Shown while no pictures are cached. The logo has no action and no timer, but it goes into
// m_stripButtons so that the next clearStrip() removes it.
void HomeView::justButToTopscrollview()
{
    ns::requireMainThread();
    if (!m_topScrollView)
        return;
    clearStrip();
    bool tall = AFUtils::currentResolution() == 3;
    double h = tall ? 108 : 80;
    auto logo = std::make_shared<ui::Button>(ui::Rect(0, 0, kStripPageWidth, h));
    logo->setBackgroundImage(ui::Image::named(tall ? "home_iphone5_logo2.png" : "home_iphone_logo2.png"));
    m_topScrollView->addSubview(logo);
    m_topScrollView->setContentSize({ kStripPageWidth, h });
    m_stripButtons.push_back(std::move(logo));
}

void HomeView::topAutoScroll()
{
    ns::requireMainThread();
    if (!m_topScrollView)
        return;
    ui::Point offset = m_topScrollView->contentOffset();
    // Taken from the content width, not from m_topArray, which describes the adverts. Three pages
    // give a last offset of two widths.
    double last = m_topScrollView->contentSize().width - kStripPageWidth;
    if (offset.x != last) {
        m_topScrollView->setContentOffset({ offset.x + kStripPageWidth, offset.y });
        if (m_topButControl)
            m_topButControl->setCurrentPage(
                int(std::floor((m_topScrollView->contentOffset().x - 140) / kStripPageWidth) + 1));
    } else {
        m_topScrollView->setContentOffset({ 0, offset.y });
    }
}

void HomeView::topButAction(int tag)
{
    ns::requireMainThread();
    // Slideshow tags start at 1, so 0 and anything beyond the last frame are refused before the
    // index tag - 1 is used.
    if (tag < 1 || std::size_t(tag) > m_slideFrames.size())
        return;
    m_dict = m_slideFrames[std::size_t(tag - 1)];
    std::string href = ns::stringForKey(m_dict, "href");
    std::string target = ns::stringForKey(m_dict, "target");
    if (href == "#")
        return;
    if (target == "_self") {
        auto page = std::make_shared<EMTopButViewController>();
        page->setRecord(m_dict);
        m_topButView = page;
        open(page);
    } else if (target == "_blank") {
        svc::URLOpener::shared().openWebURL(href);
    }
}

// ---- Grid and navigation

std::shared_ptr<ui::Button> HomeView::gridButton(const std::string& outlet) const
{
    // Null means an unknown outlet name, or a button the layout did not supply.
    ns::requireMainThread();
    for (const GridButton& entry : m_grid)
        if (outlet == entry.outlet)
            return entry.button;
    return nullptr;
}

// The grid buttons share this action, and the sender's address finds the row. A control that is
// not in the table is ignored.
void HomeView::butAction(ui::Control& sender)
{
    ns::requireMainThread();
    for (GridButton& entry : m_grid) {
        if (entry.button.get() == &sender) {
            entry.action(*this);
            return;
        }
    }
}

void HomeView::selectTab(std::size_t index)
{
    if (auto* tabs = tabBarController())
        tabs->setSelectedIndex(index);
}

// Makes a new page on each call and sets the flag before the page is opened.
void HomeView::butActionWebWithFlag(int flag)
{
    ns::requireMainThread();
    auto page = std::make_shared<EMViewKaihu>();
    page->setFlag(flag);
    m_kaiHuView = page;
    open(page);
}

// This method, yuyuekaihu() and but1Action() switch to a tab and push no screen.
void HomeView::jiaoyicelue() { selectTab(kTabStrategy); }

void HomeView::yuyuekaihu() { selectTab(kTabAccountOpening); }

void HomeView::but1Action() { selectTab(kTabQuotes); }

void HomeView::but2Action() { openHeld(m_bb, made<QVBbsView>); }

void HomeView::but4Action() { openHeld(m_homeQVEtf, made<QVEtf>); }

void HomeView::but5Action() { openHeld(m_homeQVGoldPriceView, made<QVGoldPriceView>); }

void HomeView::but11Action()
{
    ns::requireMainThread();
    // A factory of its own instead of made(), because the new screen must first be given this one.
    openHeld(m_homeQVAboutView, [this] {
        auto about = std::make_shared<QVAboutView>();
        about->setHome(self());
        return about;
    });
}

void HomeView::but6Action()
{
    ns::requireMainThread();
    openHeld(m_homeM1001MainView, [] {
        auto accounts = AppServices::shared().accountScreens();
        return accounts ? accounts->converterScreen() : nullptr;
    });
}

void HomeView::butselfAction()
{
    ns::requireMainThread();
    m_marketSelfView = std::make_shared<MarketSelfView>();
    open(m_marketSelfView);
}

void HomeView::butjiaoyicelueAction() { open(std::make_shared<EMJiaoyiCL>()); }

void HomeView::butzaixianjiaoyiAction() { open(std::make_shared<BRMDownloadController>()); }

void HomeView::GiveMeScore() { svc::URLOpener::shared().openStoreURL(ns::Configuration::shared().string("store.appPageUrl")); }

void HomeView::but12Action()
{
    ns::requireMainThread();
    svc::URLOpener::shared().openStoreURL(ns::Configuration::shared().string("store.reviewListUrl"));
}

// Only the type is an argument; the code, title or address is read from the user defaults, so it
// must be stored there before this call. An unknown type does nothing.
void HomeView::jumpToAPNSAssignPageWithType(const std::string& type)
{
    ns::requireMainThread();
    auto& defaults = ns::UserDefaults::standard();
    if (type == "market") {
        if (auto* tabs = tabBarController(); tabs && tabs->viewControllers().size() > kTabQuotes) {
            // Without a stored code the tab keeps its market.
            std::string code = defaults.stringForKey("market_code").value_or("");
            auto market = std::dynamic_pointer_cast<MarketView>(tabs->viewControllers()[kTabQuotes]);
            if (market && !code.empty())
                market->kindDateLoadWithExcode(code);
            tabs->setSelectedIndex(kTabQuotes);
        }
    } else if (type == "web") {
        auto page = std::make_shared<apnsWebView>();
        page->setTitleText(defaults.stringForKey("web_title").value_or(""));
        page->setUrlString(defaults.stringForKey("web_url").value_or(""));
        open(page);
    } else if (type == "news") {
        if (m_makeNewsView)
            open(m_makeNewsView());
    } else if (type == "localWeb") {
        svc::URLOpener::shared().openWebURL(defaults.stringForKey("localWeb_url").value_or(""));
    }
}

void HomeView::apnsHandle(const ns::Value& payload)
{
    ns::requireMainThread();
    if (auto actions = SharedActions::manager())
        actions->apnsHandle(payload);
}

void HomeView::homeWebLoadWithUrl(const std::string& url, const std::string& title)
{
    ns::requireMainThread();
    if (m_homeBbl)
        m_homeBbl->setText(withoutSlashes(title));
    if (m_homeBbView)
        m_homeBbView->setHidden(false);
    if (m_homeBbWeb) {
        m_homeBbWeb->setScalesPageToFit(true);
        // Set before loadRequest(), so the message is in place if that load fails.
        m_homeBbWeb->setFailureMessage(kNetworkFailure);
        m_homeBbWeb->loadRequest(url);
    }
}

void HomeView::homeTopButAction()
{
    ns::requireMainThread();
    // Only hides the panel; the web view is not told to unload, and the next homeWebLoadWithUrl()
    // shows the panel again.
    if (m_homeBbView)
        m_homeBbView->setHidden(true);
}

void HomeView::veVazuzoAdvertShow()
{
    ns::requireMainThread();
    openHeld(m_veVazuzoAdvert, made<VEVazuzoAdvert>);
}
