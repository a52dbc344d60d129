#pragma once
// Fetching XML documents over HTTP: request builders, a background request
// and a fetch that parses the answer into a document.

#include "AFLib/libs/xml/LiteXML.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

#include <functional>
#include <memory>

namespace LiteXML_HTTP {

net::URLRequest litexmlGetRequestWithURL(const net::URL& url);

// A form POST of the dictionary's entries, "key=value" joined by "&" in key
// order. Keys and values (written as "%@" prints them) are percent-encoded
// from UTF-8, so "&", "=" or "%" in a value cannot add or split a field.
net::URLRequest litexmlPostRequestWithURL(const net::URL& url, const ns::Value& parameters);

// Sends the request synchronously on the default global queue and calls one
// of the callbacks there, not on the main thread. Any status counts as an
// answer here; only a transport failure reaches `failure`.
using RequestSuccess = std::function<void(const ns::Data& data, const net::HTTPURLResponse& response)>;
using RequestFailure = std::function<void(const ns::Data& data, const ns::Error& error)>;
void litexmlAsyncRequest(net::URLRequest request, RequestSuccess success, RequestFailure failure);

// Answers an empty document at once, GETs the URL and parses the body on a
// background queue, then fills the document and calls one callback on the
// main queue. Failures: the transport's error, the parser's (no root
// element), or for a status outside 200-299 a URL-domain -1011 error; the
// document then holds whatever the body parsed to.
using Success = std::function<void(const std::shared_ptr<LiteXML>& document)>;
using Failure = std::function<void(const std::shared_ptr<LiteXML>& document, const ns::Error& error)>;
std::shared_ptr<LiteXML> newLiteXMLWithURL(const net::URL& url, Success success, Failure failure);

}  // namespace LiteXML_HTTP
