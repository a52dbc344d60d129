/*
 * Posts one form body to a list of endpoints in turn and returns the first non-empty answer. The
 * list usually comes from urlsFromSettings. The caller's thread waits through each attempt, so a
 * list of dead endpoints adds up their delays.
 */
#include "analytics/CVANFormRequest.h"

#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "platform/foundation/Configuration.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

// Entries that are not texts are skipped. A missing setting gives an empty list, with which post()
// sends nothing and returns no answer.
std::vector<std::string> CVANFormRequest::urlsFromSettings(const char* path)
{
    std::vector<std::string> urls;
    auto value = ns::Configuration::shared().value(path);
    if (value && value->is_string())
        urls.push_back(value->get<std::string>());
    if (value && value->is_array()) {
        for (const auto& url : *value) {
            if (url.is_string())
                urls.push_back(url.get<std::string>());
        }
    }
    return urls;
}

std::optional<std::string> CVANFormRequest::post(const std::vector<std::string>& urls, const ns::Value& parameters,
                                                 const std::string& tag)
{
    auto json = CVANUtil::JSONFragment(parameters).value_or("{}");
    cvanLog("(Request  %@) %@", tag, "content=" + json);
    // The JSON is encoded so that an & or = inside it cannot end the form field early.
    std::string body = "content=" + CVANUtil::urlEncode(json);
    for (const auto& url : urls) {
        net::URLRequest request(net::URL::fromString(url), net::URLRequest::ReloadIgnoringLocalCacheData);
        request.setHTTPMethod("POST");
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(ns::Data(body.begin(), body.end()));
        ns::Error error;
        auto data = net::URLConnection::sendSynchronousRequest(request, nullptr, &error);
        if (data && !data->empty()) {
            std::string answer(data->begin(), data->end());
            cvanLog("(Response %@) %@", tag, answer);
            return answer;
        }
        // An empty answer also moves on to the next endpoint, but without an error line.
        if (!data)
            cvanLog("(Error   %@) %@", tag, error.localizedDescription());
    }
    return std::nullopt;
}
