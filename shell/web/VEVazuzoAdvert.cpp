/*
 * Shows one advert at a time in a page its opener can reuse. An init call stores the record's
 * fields, the next appearance loads them through pageUrl and pageTitle, and leaving blanks the web
 * view. The init call has to come before the screen appears, since storing a record does not
 * itself load the page.
 */
#include "shell/web/VEVazuzoAdvert.h"

#include "platform/web/WebView.h"
#include "shell/AppAdvert.h"
#include "shell/AppCorvane.h"

VEVazuzoAdvert::VEVazuzoAdvert()
    : WebPageScreen({ .layoutName = kLayoutName,
          .titleOutlet = "webTitle",
          .backAction = "backAction:",
          .loadTime = LoadTime::ViewWillAppear })
{
    bindAction("refresgAction:", [this] { refresgAction(); });
    // The back button dismisses or pops by where the page was opened from.
    bindAction("backAction:", [this] {
        // m_from is read at the tap, not when the action is bound, so one binding follows
        // whichever opener came last.
        if (m_from == kFromModal)
            dismissViewController(true);
        else
            backAction();
    });
}

void VEVazuzoAdvert::copyRecord(const ns::Value& record)
{
    m_advertKey = ns::stringForKey(record, "key");
    m_advertTitle = ns::stringForKey(record, "title");
    m_advertWebUrl = ns::stringForKey(record, "url");
    m_advertImageurl = ns::stringForKey(record, "imageurl");
}

void VEVazuzoAdvert::initDataWithAdvertKey(const std::string& key, int from)
{
    m_advertDict = AppAdvert::manager()->advertCheckWithKey(key);
    m_from = from;
    if (m_advertDict.is_object()) {
        copyRecord(m_advertDict);
    } else if (key == kLiveAnalysisKey) {
        m_advertTitle = kLiveAnalysisTitle;
        m_advertWebUrl = serverUrl("adPartner.baseUrl", kLiveAnalysisPath);
    }
    AppCorvane::event(m_advertKey);
}

void VEVazuzoAdvert::initDataWithData(const ns::Value& record, int from)
{
    m_advertDict = record;
    m_from = from;
    copyRecord(record);
    AppCorvane::event(m_advertKey);
}

void VEVazuzoAdvert::viewWillDisappear(bool animated)
{
    WebPageScreen::viewWillDisappear(animated);
    if (webView())
        webView()->loadHTMLString("");
}
