/*
 * Renders lists of holdings as XML on two paths that share one handler body. Each request builds
 * its document from the rows setHoldings() stored last, in their stored order, and m_delay applies
 * to the empty reply and the full one alike.
 */
#include "tests/fakes/FakeNewsXmlServer.h"

#include "platform/foundation/MarkupEscape.h"
#include "tests/fakes/FakeToolsServer.h"

namespace fakes {

FakeNewsXmlServer::FakeNewsXmlServer()
{
    for (const char* path : { kGoldPath, kSilverPath }) {
        // The handler keeps its own std::string copy of the path, which is also the key
        // setHoldings() must be given.
        serve("GET", path, [this, path = std::string(path)](const Request& request) {
            if (!request.query.empty())
                return text("unexpected query", 400);
            if (m_empty)
                return text("").after(m_delay);
            std::lock_guard lock(m_mutex);
            std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root>";
            for (const Holding& h : m_holdings[path])
                xml += "<item><time>" + ns::markupEscape(h.time) + "</time><val>" + ns::markupEscape(h.val)
                    + "</val><preVal>" + ns::markupEscape(h.preVal) + "</preVal><amplitude>"
                    + ns::markupEscape(h.amplitude) + "</amplitude></item>";
            return text(xml + "</root>").type("text/xml").after(m_delay);
        });
    }
}

void FakeNewsXmlServer::setHoldings(const std::string& path, std::vector<Holding> holdings)
{
    std::lock_guard lock(m_mutex);
    m_holdings[path] = std::move(holdings);
}

// Rows run newest first and agree with each other: 872.35 less 870.01 is +2.34, and each preVal is
// the val of the row after it. Keep both relations when editing them.
void FakeNewsXmlServer::loadDemo()
{
    setHoldings(kGoldPath, { { "2026-12-11", "872.35吨", "870.01吨", "+2.34" }, { "2026-12-10", "870.01吨", "870.01吨", "0.00" },
                               { "2026-12-09", "870.01吨", "873.20吨", "-3.19" } });
    setHoldings(kSilverPath, { { "2026-12-11", "10524吨", "10530吨", "-6" }, { "2026-12-10", "10530吨", "10513吨", "+17" } });
}

}  // namespace fakes
