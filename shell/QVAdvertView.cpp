/*
 * Downloads an XML list of applications, turns it into records and lays them out as tappable
 * banners. loadXml passes the body to httpXmlDataParser, whose callbacks build one record at a
 * time in m_tempDict and copy it to m_rootArray at its EventID. The end of the "advertise" element
 * starts loadAppInfo, which gives each button its record's index as tag, and imgButtonClick uses
 * that tag to find the record again. The order of m_rootArray must therefore not change once the
 * buttons exist.
 */
#include "shell/QVAdvertView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/libs/http/views/ImageViewQuillane.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/net/URL.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"

QVAdvertView::QVAdvertView()
    : AppViewController(kLayoutName)
{
    bindOutlet("imgScrollView", m_imgScrollView);
    bindOutlet("loadingView", m_loadingView);
    bindOutlet("loading", m_loading);
    bindAction("backActio:", [this] { backActio(); });
}

void QVAdvertView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_loadingView) {
        m_loadingView->layer().cornerRadius = 10;
        m_loadingView->setClipsToBounds(true);
        m_loadingView->setHidden(true);
    }
    // The parser only appends, so the list has to be empty before the load starts.
    m_rootArray.clear();
    loadXml();
}

std::string QVAdvertView::documentUrl() { return ns::Configuration::shared().string("mobileSite.baseUrl") + "/ios/ad.xml"; }

void QVAdvertView::loadXml()
{
    ns::requireMainThread();
    startDataLoading();
    // The request may outlast the screen; a weak pointer lets the screen go, and a late answer is
    // then dropped.
    std::weak_ptr<QVAdvertView> weak = std::static_pointer_cast<QVAdvertView>(shared_from_this());
    AFNetManager::httpRequestAsync(documentUrl(), [weak](std::optional<std::string> body, std::optional<ns::Error> error) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!error && body)
            self->httpXmlDataParser(*body);
        // Reached after a failure as well as a success, so the loading view does not stay up when
        // the download fails.
        self->stopDataLoading();
    });
}

void QVAdvertView::httpXmlDataParser(std::string_view xml)
{
    ns::requireMainThread();
    auto parser = ns::XMLParser::withData(std::string(xml));
    parser->setDelegate(std::static_pointer_cast<QVAdvertView>(shared_from_this()));
    parser->setShouldProcessNamespaces(false);
    parser->setShouldReportNamespacePrefixes(false);
    parser->parse();
}

void QVAdvertView::didStartElement(ns::XMLParser&, const std::string& elementName, const std::string&,
    const std::string&, const ns::XMLParser::Attributes& attributes)
{
    ns::requireMainThread();
    // A new element starts with no stored text, so its first piece replaces an old value and only
    // later pieces are appended.
    m_lastStored.clear();
    m_currentElement = elementName;
    // Each version element sets the flag afresh; one without a name attribute, or with another
    // name, turns it off.
    if (elementName == "version") {
        auto name = attributes.find("name");
        m_inIphoneVersion = name != attributes.end() && name->second == "iphone";
    }
}

void QVAdvertView::foundCharacters(ns::XMLParser&, const std::string& text)
{
    ns::requireMainThread();
    // didEndElement empties the name, so the white space between a closing tag and the next
    // opening tag is skipped here.
    if (m_currentElement.empty())
        return;
    const std::string& name = m_currentElement;
    // A title begins a new record, which drops fields left from the one before. A parser may
    // deliver "A &amp; B" as "A ", "&" and " B": the first piece replaces m_tempDict, the others
    // are appended because m_lastStored is then "title". Titles are read outside an iphone version
    // too, but such a record is not stored, since EventID is passed over there.
    if (name == "title") {
        if (!m_lastStored.empty())
            m_tempDict["title"] = ns::stringForKey(m_tempDict, "title") + text;
        else
            m_tempDict = { { "title", text } };
        m_lastStored = "title";
    } else if (!m_inIphoneVersion) {
        return;
    } else if (name == "linktype" || name == "imageurl" || name == "imagewidth" || name == "imageheight") {
        m_tempDict[name] = text;
    } else if (name == "itunesurl") {
        m_tempDict[name] = (m_lastStored.empty() ? std::string() : ns::stringForKey(m_tempDict, "itunesurl")) + text;
        m_lastStored = "itunesurl";
    } else if (name == "EventID") {
        // EventID completes the record: a copy goes into the list, so fields that follow it in the
        // document would not reach the stored record.
        m_tempDict[name] = text;
        m_rootArray.push_back(m_tempDict);
    } else {
        return;
    }
    ns::logf(" m_strCurrentElement = %@  string = %@", name, text);
}

void QVAdvertView::didEndElement(ns::XMLParser&, const std::string& elementName, const std::string&, const std::string&)
{
    ns::requireMainThread();
    // The banners are built while the parser is still running, from the records stored up to this
    // closing tag.
    if (elementName == "advertise")
        loadAppInfo();
    m_currentElement.clear();
}

// Works down the column with y as the top of the next banner. An image of 600 by 200 gives w 300,
// h 100 and x 10; with y at 0 the caption starts at 0, the image at 40, and the next banner at 40
// + 100 + 40 = 180. Without the scroll view the records are kept but nothing is drawn.
void QVAdvertView::loadAppInfo()
{
    ns::requireMainThread();
    if (!m_imgScrollView)
        return;
    std::weak_ptr<QVAdvertView> weak = std::static_pointer_cast<QVAdvertView>(shared_from_this());
    double y = 0;
    for (std::size_t i = 0; i < m_rootArray.size(); ++i) {
        const ns::Value& record = m_rootArray[i];
        double w = ns::doubleValue(ns::stringForKey(record, "imagewidth")) / 2;
        double h = ns::doubleValue(ns::stringForKey(record, "imageheight")) / 2;
        double x = (320 - w) / 2;
        auto caption = std::make_shared<ui::Label>(ui::Rect { x, y, w, h });
        caption->setText(ns::stringForKey(record, "title"));
        caption->setBackgroundColor(ui::Color::clear());
        caption->setFont(ui::Font::boldSystemFont(18));
        caption->setTextColor(ui::Color::white());
        auto image = std::make_shared<ui::ImageView>(ui::Rect { x, y + 40, w, h });
        if (auto url = net::URL::fromString(ns::stringForKey(record, "imageurl")))
            ImageViewQuillane::setImageWithURL(image, *url);
        auto button = std::make_shared<ui::Button>(ui::Rect { x, y + 40, w, h });
        button->setTag(static_cast<int>(i));
        // The action is kept by the button itself, so capturing the shared pointer would make the
        // button own itself and never be freed.
        ui::Button* raw = button.get();
        button->addAction(std::function<void()>([weak, raw] {
            if (auto self = weak.lock())
                self->imgButtonClick(*raw);
        }),
            ui::Control::TouchUpInside);
        // The button covers the same area as the image and is added last, so it lies on top and
        // receives the touch.
        m_imgScrollView->addSubview(image);
        m_imgScrollView->addSubview(caption);
        m_imgScrollView->addSubview(button);
        y += 40 + h + 40;
    }
    // Two banners of height 100 end at 360 and are raised to 416; three end at 540, which is used
    // as it is.
    m_imgScrollView->setContentSize({ 320, y < kMinimumContentHeight ? kMinimumContentHeight : y });
}

void QVAdvertView::imgButtonClick(const ui::Button& sender)
{
    ns::requireMainThread();
    // The tag is used as an index, so one that is negative or past the end is ignored.
    if (sender.tag() < 0 || static_cast<std::size_t>(sender.tag()) >= m_rootArray.size())
        return;
    // The tap reuses the parser's working record to hold the chosen banner.
    m_tempDict = m_rootArray[static_cast<std::size_t>(sender.tag())];
    std::string address = ns::stringForKey(m_tempDict, "itunesurl");
    ns::logf(" _eventID= %@, _itunesurl = %@", ns::stringForKey(m_tempDict, "EventID"), address);
    // A recommended app's page is the store's own link or a web page.
    auto& opener = svc::URLOpener::shared();
    if (svc::URLOpener::isStoreURL(address))
        opener.openStoreURL(address);
    else
        opener.openWebURL(address);
}

void QVAdvertView::startDataLoading()
{
    ns::requireMainThread();
    // The flag pairs start and stop: a second start, or a stop without a start, changes nothing.
    if (m_isLoading)
        return;
    m_isLoading = true;
    if (m_loadingView)
        m_loadingView->setHidden(false);
    if (m_loading)
        m_loading->startAnimating();
}

void QVAdvertView::stopDataLoading()
{
    ns::requireMainThread();
    if (!m_isLoading)
        return;
    m_isLoading = false;
    if (m_loadingView)
        m_loadingView->setHidden(true);
    if (m_loading)
        m_loading->stopAnimating();
}

void QVAdvertView::backActio()
{
    ns::requireMainThread();
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}
