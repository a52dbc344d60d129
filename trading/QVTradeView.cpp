/*
 * Builds the address of the exchange's mobile page from the configuration.
 */
#include "trading/QVTradeView.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"

QVTradeView::QVTradeView()
    : WebPageScreen({ .layoutName = kLayoutName, .backAction = "backActio:" })
{
}

std::string QVTradeView::pageUrl() const
{
    const auto& settings = ns::Configuration::shared();
    std::string host = settings.string("trading.exchangeSiteHost");
    if (host.empty())
        return {};
    return ns::format("http://%@:%lld/mobileindex.aspx", host, settings.integer("trading.exchangeSitePort", 8084));
}
