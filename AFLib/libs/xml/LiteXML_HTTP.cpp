/*
 * Builds GET and form POST requests, sends them on a global queue, and turns a fetched body into a
 * LiteXML document. A fetch hands its caller an empty shared document at once, parses the response
 * into a second one, and moves that into the first on the main queue before one callback runs.
 * Transport failures take the same route with an empty parse, so both outcomes end in the same
 * delivery step.
 */
#include "AFLib/libs/xml/LiteXML_HTTP.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Text.h"
#include "platform/net/FormEncoder.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"

#include <optional>
#include <string>
#include <utility>

namespace LiteXML_HTTP {

net::URLRequest litexmlGetRequestWithURL(const net::URL& url)
{
    net::URLRequest request(url);
    request.setHTTPMethod("GET");
    return request;
}

// Parameters that are not an object add no fields, so whatever the encoder gives for an empty list
// becomes the body.
net::URLRequest litexmlPostRequestWithURL(const net::URL& url, const ns::Value& parameters)
{
    net::FormEncoder::Fields fields;
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items())
            fields.emplace_back(key, ns::description(value));
    }
    // Encoding comes first because Content-Length counts the encoded bytes: a field a with value
    // "x&y" becomes "a=x%26y", length 7.
    std::string body = net::FormEncoder::encode(fields);
    net::URLRequest request(url);
    request.setHTTPMethod("POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(ns::Data(body.begin(), body.end()));
    return request;
}

void litexmlAsyncRequest(net::URLRequest request, RequestSuccess success, RequestFailure failure)
{
    gcd::Queue::global()->async([request = std::move(request), success = std::move(success), failure = std::move(failure)] {
        std::optional<net::HTTPURLResponse> response;
        ns::Error error;
        std::optional<ns::Data> data = net::URLConnection::sendSynchronousRequest(request, &response, &error);
        // Success needs both a body and a response; when either is absent, failure gets the bytes
        // that did arrive, or empty data.
        if (data && response)
            success(*data, *response);
        else
            failure(data.value_or(ns::Data()), error);
    });
}

std::shared_ptr<LiteXML> newLiteXMLWithURL(const net::URL& url, Success success, Failure failure)
{
    auto document = std::make_shared<LiteXML>();
    // The parse happens off the main thread into a document of its own; the
    // caller's document changes only on the main queue, right before the
    // callback, so the caller never sees it half-built.
    auto deliver = [document, success = std::move(success), failure = std::move(failure)](
                       std::shared_ptr<LiteXML> parsed, std::optional<ns::Error> error) {
        // The contents are moved, not the pointer, so the document the caller already holds is the
        // one that gets filled. The captured pointer also keeps it alive if the caller drops its
        // own.
        gcd::Queue::main()->async([document, success, failure, parsed = std::move(parsed), error = std::move(error)] {
            *document = std::move(*parsed);
            if (error)
                failure(document, *error);
            else
                success(document);
        });
    };
    litexmlAsyncRequest(
        litexmlGetRequestWithURL(url),
        [deliver, url](const ns::Data& body, const net::HTTPURLResponse& response) {
            auto parsed = std::make_shared<LiteXML>();
            ns::Error parseError;
            std::optional<ns::Error> error;
            if (parsed->decodeData(body, &parseError) != LiteXML::NoError)
                error = parseError;
            // An error page is not the document asked for, even when it parses.
            if (long status = response.statusCode(); !net::HTTPURLResponse::isSuccessStatusCode(status)) {
                // This runs after the parse and overwrites its error: a 404 with an empty body
                // reports BadServerResponse, not the parser's code 1.
                error = net::URLError::make(net::URLError::BadServerResponse, url.absoluteString(),
                                            net::HTTPURLResponse::requestFailedDescription(status));
            }
            deliver(std::move(parsed), std::move(error));
        },
        [deliver](const ns::Data&, const ns::Error& error) { deliver(std::make_shared<LiteXML>(), error); });
    return document;
}

}  // namespace LiteXML_HTTP
