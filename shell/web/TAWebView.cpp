/*
 * Picks the address anew at each load. An advert record wins whenever it is an object, so one with
 * an empty url loads nothing.
 */
#include "shell/web/TAWebView.h"

#include "platform/foundation/Log.h"
#include "shell/AppAdvert.h"

TAWebView::TAWebView()
    : WebPageScreen({ .layoutName = kLayoutName, .backAction = "backActio:" })
{
}

std::string TAWebView::pageUrl() const
{
    ns::Value record = AppAdvert::manager()->advertCheckWithKey(kAdvertKey);
    if (!record.is_object())
        return serverUrl("adPartner.baseUrl", kFallbackPath);
    std::string url = ns::stringForKey(record, "url");
    ns::logf("app_finance_mt_url = %@", url);
    return url;
}
