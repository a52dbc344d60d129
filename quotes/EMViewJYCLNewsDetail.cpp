/*
 * Shows one article from a record. The constructor ties the layout's names to fields and handlers,
 * initData stores the record's texts, and viewDidLoad puts them on screen. initData must therefore
 * come before the view loads, since it does not touch the widgets itself.
 */
#include "quotes/EMViewJYCLNewsDetail.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/web/WebView.h"
#include "shell/web/zhuanjiayuyueView.h"

EMViewJYCLNewsDetail::EMViewJYCLNewsDetail(std::string layoutName)
    : AppViewController(std::move(layoutName))
{
    // These names are the link to the layout, so renaming one there means changing it here too;
    // the colon is part of the action's name.
    bindOutlet("newsdetailview", m_newsdetailview);
    bindOutlet("titlelabel", m_titlelabel);
    bindOutlet("timelabel", m_timelabel);
    bindAction("backbutton:", [this] { backbutton(); });
    bindAction("ZJBut:", [this] { ZJBut(); });
}

void EMViewJYCLNewsDetail::initData(const ns::Value& record)
{
    ns::requireMainThread();
    m_address = ns::stringForKey(record, "ID");
    m_title = ns::stringForKey(record, "title");
    m_date = ns::stringForKey(record, "pubDate");
}

void EMViewJYCLNewsDetail::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    ns::logf("Str=%@", m_address);
    // The address comes from the server: only web pages are loaded.
    bool webPage = ns::hasPrefix(m_address, "http://") || ns::hasPrefix(m_address, "https://");
    // Each outlet is tested because the layout may leave it unbound. The failure message is set
    // before loading starts, so it is in place whenever the load fails.
    if (m_newsdetailview) {
        // A page that cannot load says so rather than stay blank.
        m_newsdetailview->setFailureMessage(kNetworkFailure);
        if (webPage)
            m_newsdetailview->loadRequest(m_address);
    }
    if (m_titlelabel)
        m_titlelabel->setText(m_title);
    if (m_timelabel)
        m_timelabel->setText(m_date);
}

void EMViewJYCLNewsDetail::ZJBut()
{
    ns::requireMainThread();
    open(std::make_shared<zhuanjiayuyueView>(), "the expert booking");
}

void EMViewJYCLNewsDetail::backbutton()
{
    ns::requireMainThread();
    // Without a navigation controller there is nothing to pop, and the button does nothing.
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}
