/*
 * Keeps a server's host and port together with the addresses its datagrams may come from. use()
 * fills the addresses at once for a numeric host; otherwise a global queue resolves the name and
 * hands the result back to the main queue. isFrom() compares a sender with that list.
 */
#include "AFLib/libs/sockets/UdpServerEndpoint.h"

#include "AFLib/libs/sockets/SocketAddress.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <optional>

namespace {

// The fields of a "HOST:PORT:TO-HOST:TO-PORT" entry; IPv6 hosts stand in
// brackets, which are dropped.
std::vector<std::string> connectToFields(std::string_view entry)
{
    std::vector<std::string> fields(1);
    bool inBrackets = false;
    for (char c : entry) {
        if (c == '[' || c == ']')
            inBrackets = c == '[';
        else if (c == ':' && !inBrackets)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace

UdpServerEndpoint::Endpoint UdpServerEndpoint::configured(const std::string& host, std::uint16_t port)
{
    Endpoint endpoint { host, port };
    std::optional<ns::Value> map = ns::Configuration::shared().value("net.connectTo");
    if (!map || !map->is_array())
        return endpoint;
    for (const ns::Value& entry : *map) {
        if (!entry.is_string())
            continue;
        std::vector<std::string> fields = connectToFields(entry.get_ref<const std::string&>());
        // Entries without exactly four fields, or with a target port outside 1 to 65535, are
        // passed over. The first match wins, and an empty target host keeps the original one.
        int to = fields.size() == 4 ? ns::intValue(fields[3]) : 0;
        if (to > 0 && to <= 0xFFFF && fields[0] == host && fields[1] == std::to_string(port))
            return { fields[2].empty() ? host : fields[2], static_cast<std::uint16_t>(to) };
    }
    return endpoint;
}

UdpServerEndpoint::UdpServerEndpoint()
    : m_state(std::make_shared<State>())
{
}

UdpServerEndpoint::~UdpServerEndpoint() = default;

void UdpServerEndpoint::use(Endpoint endpoint)
{
    ns::requireMainThread();
    if (endpoint == m_state->endpoint && !m_state->addresses.empty())
        return;
    m_state->endpoint = endpoint;
    // The old server's addresses go before the new lookup starts, so its datagrams stop counting
    // right away.
    m_state->addresses.clear();
    ns::Data address4, address6;
    SocketAddress::fromNumericHost(endpoint.host, endpoint.port, &address4, &address6);
    for (ns::Data* address : { &address4, &address6 }) {
        if (!address->empty())
            m_state->addresses.push_back(std::move(*address));
    }
    if (!m_state->addresses.empty() || endpoint.host.empty())
        return;
    // The weak pointer lets the owner be destroyed while the lookup runs.
    std::weak_ptr<State> weak = m_state;
    gcd::Queue::global()->async([weak, endpoint] {
        std::optional<ns::Error> error;
        std::vector<ns::Data> addresses = SocketAddress::resolve(endpoint.host, endpoint.port, &error);
        if (error)
            ns::logf(" --------- udp server host not resolved: %@ --------- ", error->localizedDescription());
        gcd::Queue::main()->async([weak, endpoint, addresses = std::move(addresses)] {
            // use() may have named another endpoint meanwhile; a late answer for the old one is
            // dropped.
            if (auto state = weak.lock(); state && state->endpoint == endpoint)
                state->addresses = addresses;
        });
    });
}

bool UdpServerEndpoint::isFrom(const ns::Data& address) const
{
    ns::requireMainThread();
    return std::any_of(m_state->addresses.begin(), m_state->addresses.end(),
                       [&](const ns::Data& server) { return SocketAddress::sameEndpoint(server, address); });
}
