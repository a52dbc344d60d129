/*
 * Fetches an XML document that describes the activities and shows their images. On load the lists
 * are emptied and the request is sent; the parser then calls back per element, sorting attributes
 * into parallel lists, and at the document's end the first two entries of the image lists are
 * loaded. Opening an activity uses the same position in the link and title lists. The lists have
 * no lock, so the methods that touch them insist on the main thread.
 */
#include "shell/web/Huodong.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/libs/http/views/ImageViewQuillane.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/net/URL.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "shell/web/ActivityWebView.h"

namespace {

// Does nothing for an unbound outlet, a missing entry or an address that does not parse, so a
// short document leaves the remaining views as they were.
void loadImage(const std::shared_ptr<ui::ImageView>& view, const std::vector<std::string>& addresses, std::size_t index)
{
    if (!view || index >= addresses.size())
        return;
    if (auto url = net::URL::fromString(addresses[index]))
        ImageViewQuillane::setImageWithURL(view, *url);
}

}  // namespace

Huodong::Huodong()
    : AppViewController(kLayoutName)
{
    bindOutlet("image1", m_image1);
    bindOutlet("image2", m_image2);
    bindOutlet("backgroundColor1", m_backgroundColor1);
    bindOutlet("backgroundColor2", m_backgroundColor2);
    bindAction("button1Click:", [this] { button1Click(); });
    bindAction("button2Click:", [this] { button2Click(); });
    bindAction("back:", [this] { back(); });
}

void Huodong::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    initView();
}

std::string Huodong::documentUrl()
{
    return ns::Configuration::shared().string("mobileSite.baseUrl") + "/actity/nolb.xml";
}

// Empties the five lists together, because entries belong to each other by position; clearing only
// some would pair old links with new images.
void Huodong::initMutableArray()
{
    ns::requireMainThread();
    m_images.clear();
    m_backgroundColors.clear();
    m_linkAddresses.clear();
    m_openModes.clear();
    m_skipPageTitles.clear();
}

void Huodong::initView()
{
    ns::requireMainThread();
    initMutableArray();
    // The request may outlast the screen. The weak pointer lets the screen be freed meanwhile, and
    // a late answer is then ignored.
    std::weak_ptr<Huodong> weak = std::static_pointer_cast<Huodong>(shared_from_this());
    AFNetManager::httpRequestAsync(
        documentUrl(), [weak](std::optional<std::string> body, std::optional<ns::Error> error) {
            auto self = weak.lock();
            // On an error or a missing body the lists stay empty and no image is loaded. The
            // callback has to arrive on the main thread, which parseXMLData checks.
            if (self && !error && body)
                self->parseXMLData(*body);
        });
}

void Huodong::parseXMLData(const std::string& data)
{
    ns::requireMainThread();
    auto parser = ns::XMLParser::withData(data);
    // The delegate must be set before parse(), as the element callbacks are what fill the lists.
    parser->setDelegate(std::static_pointer_cast<Huodong>(shared_from_this()));
    parser->parse();
}

void Huodong::didStartElement(ns::XMLParser&, const std::string&, const std::string&, const std::string&,
    const ns::XMLParser::Attributes& attributes)
{
    ns::requireMainThread();
    // Attributes arrive sorted by name; each goes to its own list.
    for (const auto& [name, value] : attributes) {
        // An element with src, href and title adds one entry to each of those three lists and none
        // to the others. Positions therefore match across lists only while each activity's element
        // carries the same attributes. Other names are skipped.
        if (name == "src")
            m_images.push_back(value);
        else if (name == "bgsrc")
            m_backgroundColors.push_back(value);
        else if (name == "href")
            m_linkAddresses.push_back(value);
        else if (name == "target")
            m_openModes.push_back(value);
        else if (name == "title")
            m_skipPageTitles.push_back(value);
    }
}

void Huodong::didEndDocument(ns::XMLParser&)
{
    ns::requireMainThread();
    // The images wait for the end of the document, when the lists are filled; position 0 belongs
    // to the first pair of views and position 1 to the second.
    loadImage(m_image1, m_images, 0);
    loadImage(m_image2, m_images, 1);
    loadImage(m_backgroundColor1, m_backgroundColors, 0);
    loadImage(m_backgroundColor2, m_backgroundColors, 1);
}

// An activity's page opens in the app, for web addresses only.
void Huodong::openActivity(std::size_t index)
{
    // Also covers empty lists, as they are before the document has arrived or after a failed
    // request.
    if (index >= m_linkAddresses.size())
        return;
    if (!svc::URLOpener::isWebURL(m_linkAddresses[index])) {
        // Logs the scheme and host rather than the whole address, which may carry a query.
        ns::logf(" Huodong: not a web address: %@", svc::URLOpener::schemeAndHost(m_linkAddresses[index]));
        return;
    }
    auto page = std::make_shared<ActivityWebView>();
    // The title list can be shorter than the link list; the page then opens with an empty title.
    page->setTitleString(index < m_skipPageTitles.size() ? m_skipPageTitles[index] : "");
    page->setUrlString(m_linkAddresses[index]);
    m_activityPage = page;
    open(page, "the activity page");
}

void Huodong::back()
{
    ns::requireMainThread();
    // Outside a navigation controller there is nothing to go back to, so the tap is ignored.
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}
