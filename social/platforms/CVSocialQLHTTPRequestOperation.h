#pragma once
// The sharing client's HTTP request operation: judges the reply by status
// code and content type, and reports the body to a success block or an
// error to a failure block, each on its own queue (the main queue unless
// set). Pausing asks for the rest of the body on resume (Range, If-Range);
// a partial reply's Content-Range gives the offset and total.
//
// A cancelled operation reports the cancel error (-999 in the URL domain)
// to its failure block, so that whoever waits for it can go on.

#include "platform/foundation/Guarded.h"
#include "social/platforms/CVSocialQLURLConnectionOperation.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

class CVSocialQLHTTPRequestOperation : public CVSocialQLURLConnectionOperation {
public:
    using SuccessBlock = std::function<void(CVSocialQLHTTPRequestOperation& operation, const ns::Data& body)>;
    using FailureBlock = std::function<void(CVSocialQLHTTPRequestOperation& operation, const ns::Error& error)>;

    static constexpr const char* kErrorDomain = "CVSocialQuillaneErrorDomain";
    static constexpr const char* kFailingURLRequestErrorKey = "CVSocialQuillaneOperationFailingURLRequestErrorKey";
    static constexpr const char* kFailingURLResponseErrorKey = "CVSocialQuillaneOperationFailingURLResponseErrorKey";
    static constexpr long kBadServerResponse = -1011;
    static constexpr long kCannotDecodeContentData = -1016;

    static std::shared_ptr<CVSocialQLHTTPRequestOperation> initWithRequest(net::URLRequest request);

    std::string_view className() const override { return "CVSocialQLHTTPRequestOperation"; }

    // ---- what a class accepts ------------------------------------------------
    // Kept per class (the type of the operations): a class without its own
    // set uses this class's, 200 to 299 for status codes and none (every
    // type accepted) for content types. Adding unites the class's current
    // set with the given one.
    static std::set<long> acceptableStatusCodes(std::type_index type = typeid(CVSocialQLHTTPRequestOperation));
    static void addAcceptableStatusCodes(std::type_index type, const std::set<long>& codes);
    static std::optional<std::set<std::string>> acceptableContentTypes(
        std::type_index type = typeid(CVSocialQLHTTPRequestOperation));
    static void addAcceptableContentTypes(std::type_index type, const std::set<std::string>& types);
    // Whether operations of `type` can take the request: this class takes
    // any; a subclass one whose "Accept" header names a content type it
    // accepts (none when it accepts no set of its own or inherited).
    static bool canProcessRequest(std::type_index type, const net::URLRequest& request);
    // Runs of consecutive codes: "200-299,304".
    static std::string statusCodeRuns(const std::set<long>& codes);

    // False without a response.
    bool hasAcceptableStatusCode() const;
    bool hasAcceptableContentType() const;

    // The validation error, made once the response is known and kept, else
    // the connection's error: an HTTP error wins.
    std::optional<ns::Error> error() const override;

    void pause() override;

    // Neither block is needed.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);
    gcd::QueuePtr successCallbackQueue() const { return m_successCallbackQueue.get(); }
    void setSuccessCallbackQueue(gcd::QueuePtr queue) { m_successCallbackQueue.set(std::move(queue)); }
    gcd::QueuePtr failureCallbackQueue() const { return m_failureCallbackQueue.get(); }
    void setFailureCallbackQueue(gcd::QueuePtr queue) { m_failureCallbackQueue.set(std::move(queue)); }

    // Expected length of the body, or the last byte's position of a partial
    // reply; where a partial reply's body starts.
    long long totalContentLength() const { return m_totalContentLength; }
    long long offsetContentLength() const { return m_offsetContentLength; }
    // "bytes 1000-1999/5000" -> (1000, 1999): split at spaces, "-" and "/",
    // four fields; the third, the last byte's position, is the total (-1
    // when it reads as 0). nullopt for any other form.
    static std::optional<std::pair<long long, long long>> offsetAndTotalOfContentRange(std::string_view range);

protected:
    explicit CVSocialQLHTTPRequestOperation(net::URLRequest request);

private:
    void responseArrived(const net::HTTPURLResponse& response) override;

    mutable std::optional<ns::Error> m_HTTPError;
    ns::Guarded<gcd::QueuePtr> m_successCallbackQueue;
    ns::Guarded<gcd::QueuePtr> m_failureCallbackQueue;
    std::atomic<long long> m_totalContentLength { 0 };
    std::atomic<long long> m_offsetContentLength { 0 };
};
