/*
 * Makes background configurations and archives a configuration as one optional string: the key's
 * absence, not an empty value, marks the default kind, so both directions test for presence.
 */
#include "platform/net/URLSessionConfiguration.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace net {

URLSessionConfiguration URLSessionConfiguration::backgroundSessionConfiguration(std::string identifier)
{
    URLSessionConfiguration configuration;
    configuration.m_identifier = std::move(identifier);
    return configuration;
}

void URLSessionConfiguration::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    if (m_identifier)
        coder.encodeString(*m_identifier, "identifier");
}

std::shared_ptr<URLSessionConfiguration> URLSessionConfiguration::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto configuration = std::make_shared<URLSessionConfiguration>();
    if (coder.containsValueForKey("identifier"))
        configuration->m_identifier = coder.decodeString("identifier");
    // A decoding failure anywhere in the coder discards the object, even one that already has its
    // identifier.
    return coder.failed() ? nullptr : configuration;
}

}  // namespace net
