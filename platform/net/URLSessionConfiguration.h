#pragma once
// The settings a URLSession is made with. A background configuration only
// carries its identifier: this process runs its tasks itself, as it does
// for the default configuration, so there is no system daemon to hand
// them to or to relaunch the app for.

#include "platform/foundation/Coding.h"

#include <memory>
#include <optional>
#include <string>

namespace net {

class URLSessionConfiguration final : public ns::Coding {
public:
    static URLSessionConfiguration defaultSessionConfiguration() { return URLSessionConfiguration(); }
    static URLSessionConfiguration backgroundSessionConfiguration(std::string identifier);

    // Set for a background configuration only.
    const std::optional<std::string>& identifier() const { return m_identifier; }

    static constexpr std::string_view kCodingClassName = "URLSessionConfiguration";
    static std::shared_ptr<URLSessionConfiguration> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    std::optional<std::string> m_identifier;
};

}  // namespace net
