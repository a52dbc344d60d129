/*
 * Decides whether an HTTP reply counts as a success and routes the outcome to a success or failure
 * block. The accepted status codes and content types live in one guarded table keyed by operation
 * class, which all operations share. When an operation completes, its completion block asks
 * error(), which checks the reply against the sets for the operation's dynamic type and falls back
 * to the connection's own error; the answer picks the block and queue. Pausing and partial replies
 * are handled apart from this, by asking for the remaining bytes and recording offset and length
 * when a response arrives.
 */
#include "social/platforms/CVSocialQLHTTPRequestOperation.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Text.h"

#include <map>

namespace {

// A missing key means the class has no set of its own, which differs from an empty set that
// accepts nothing.
struct Acceptable {
    std::map<std::type_index, std::set<long>> statusCodes;
    std::map<std::type_index, std::set<std::string>> contentTypes;
};

ns::Guarded<Acceptable>& acceptable()
{
    // Never deleted, so operations on other threads can still use the table while the process runs
    // its static destructors.
    static auto* shared = new ns::Guarded<Acceptable>();
    return *shared;
}

std::set<long> defaultStatusCodes()
{
    std::set<long> codes;
    for (long code = 200; code < 300; ++code)
        codes.insert(code);
    return codes;
}

}  // namespace

std::shared_ptr<CVSocialQLHTTPRequestOperation> CVSocialQLHTTPRequestOperation::initWithRequest(net::URLRequest request)
{
    return std::shared_ptr<CVSocialQLHTTPRequestOperation>(new CVSocialQLHTTPRequestOperation(std::move(request)));
}

CVSocialQLHTTPRequestOperation::CVSocialQLHTTPRequestOperation(net::URLRequest request)
    : CVSocialQLURLConnectionOperation(std::move(request))
{
}

// ---- what a class accepts ------------------------------------------------------------

std::set<long> CVSocialQLHTTPRequestOperation::acceptableStatusCodes(std::type_index type)
{
    return acceptable().with([&](Acceptable& sets) {
        // Looks at the class itself, then directly at this base class. Classes in between are
        // skipped: one derived from a subclass doesn't pick up that subclass's set. The set is
        // returned as a copy, so callers use it without the lock.
        for (std::type_index key : { type, std::type_index(typeid(CVSocialQLHTTPRequestOperation)) }) {
            if (auto found = sets.statusCodes.find(key); found != sets.statusCodes.end())
                return found->second;
        }
        return defaultStatusCodes();
    });
}

void CVSocialQLHTTPRequestOperation::addAcceptableStatusCodes(std::type_index type, const std::set<long>& codes)
{
    // Starts from the set in force, inherited or default: adding 304 to a class without a set
    // stores 200 to 299 and 304. From then on the class has its own set and no longer follows
    // additions to the base.
    std::set<long> united = acceptableStatusCodes(type);
    united.insert(codes.begin(), codes.end());
    acceptable().with([&](Acceptable& sets) { sets.statusCodes[type] = std::move(united); });
}

std::optional<std::set<std::string>> CVSocialQLHTTPRequestOperation::acceptableContentTypes(std::type_index type)
{
    return acceptable().with([&](Acceptable& sets) -> std::optional<std::set<std::string>> {
        for (std::type_index key : { type, std::type_index(typeid(CVSocialQLHTTPRequestOperation)) }) {
            if (auto found = sets.contentTypes.find(key); found != sets.contentTypes.end())
                return found->second;
        }
        return std::nullopt;
    });
}

void CVSocialQLHTTPRequestOperation::addAcceptableContentTypes(std::type_index type, const std::set<std::string>& types)
{
    // The first addition narrows what is accepted. With no set any type passes; after adding
    // "application/json" only that one does, and on the base class this also holds for classes
    // without their own set.
    std::set<std::string> united = acceptableContentTypes(type).value_or(std::set<std::string>());
    united.insert(types.begin(), types.end());
    acceptable().with([&](Acceptable& sets) { sets.contentTypes[type] = std::move(united); });
}

bool CVSocialQLHTTPRequestOperation::canProcessRequest(std::type_index type, const net::URLRequest& request)
{
    if (type == std::type_index(typeid(CVSocialQLHTTPRequestOperation)))
        return true;
    std::optional<std::set<std::string>> accepted = acceptableContentTypes(type);
    if (!accepted)
        return false;
    // "text/html, application/json;q=0.9": the types without their parameters.
    for (const std::string& entry : ns::split(request.valueForHTTPHeaderField("Accept").value_or(""), ",")) {
        const std::string mediaType = ns::trimWhitespace(entry.substr(0, entry.find(';')));
        if (!mediaType.empty() && accepted->contains(mediaType))
            return true;
    }
    return false;
}

std::string CVSocialQLHTTPRequestOperation::statusCodeRuns(const std::set<long>& codes)
{
    std::vector<std::string> runs;
    for (auto it = codes.begin(); it != codes.end();) {
        long first = *it;
        long last = first;
        // Relies on the set's ascending order. For 200, 201, 202, 304 the inner loop stops at 304
        // with last at 202, giving "200-202", and the next round gives "304". An empty set gives
        // an empty string.
        for (++it; it != codes.end() && *it == last + 1; ++it)
            last = *it;
        runs.push_back(first == last ? ns::format("%lu", first) : ns::format("%lu-%lu", first, last));
    }
    return ns::join(runs, ",");
}

bool CVSocialQLHTTPRequestOperation::hasAcceptableStatusCode() const
{
    std::optional<net::HTTPURLResponse> reply = response();
    // typeid of the dereferenced object yields the dynamic type, so a subclass is judged by its
    // own sets even though this method is in the base.
    return reply && acceptableStatusCodes(typeid(*this)).contains(reply->statusCode());
}

bool CVSocialQLHTTPRequestOperation::hasAcceptableContentType() const
{
    std::optional<net::HTTPURLResponse> reply = response();
    if (!reply)
        return false;
    auto types = acceptableContentTypes(typeid(*this));
    // A reply that names no type is treated as plain binary data, which passes unless a set exists
    // that lacks it.
    std::string type = reply->MIMEType().empty() ? "application/octet-stream" : reply->MIMEType();
    return !types || types->contains(type);
}

// ---- validation ------------------------------------------------------------------------

std::optional<ns::Error> CVSocialQLHTTPRequestOperation::error() const
{
    std::lock_guard lock(m_lock);
    std::optional<net::HTTPURLResponse> reply = response();
    if (!reply)
        return CVSocialQLURLConnectionOperation::error();
    bool statusAccepted = hasAcceptableStatusCode();
    // Once made, the error is kept and the checks are skipped. An accepted reply stores nothing,
    // so it is checked again on each call.
    if (!m_HTTPError && (!statusAccepted || !hasAcceptableContentType())) {
        auto* self = const_cast<CVSocialQLHTTPRequestOperation*>(this);
        std::optional<ns::Data> body = responseData();
        net::URLRequest sent = request();
        ns::Value info = {
            { ns::Error::kRecoverySuggestionKey, self->responseString().value_or("") },
            { ns::Error::kFailingURLKey, sent.url() ? sent.url()->absoluteString() : std::string() },
            { kFailingURLRequestErrorKey, sent.description() },
            { kFailingURLResponseErrorKey, reply->dictionaryValue() },
        };
        // A bad status takes precedence over a bad content type. A 404 under the defaults reads
        // "Expected status code in (200-299), got 404".
        if (!statusAccepted) {
            info[ns::Error::kDescriptionKey] = ns::format("Expected status code in (%@), got %ld",
                statusCodeRuns(acceptableStatusCodes(typeid(*this))), reply->statusCode());
            m_HTTPError = ns::Error(kErrorDomain, kBadServerResponse, std::move(info));
        } else if (body && !body->empty()) {
            info[ns::Error::kDescriptionKey] = ns::format("Expected content type got %@", reply->MIMEType());
            m_HTTPError = ns::Error(kErrorDomain, kCannotDecodeContentData, std::move(info));
        }
    }
    return m_HTTPError ? m_HTTPError : CVSocialQLURLConnectionOperation::error();
}

// ---- completion --------------------------------------------------------------------------

void CVSocialQLHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure)
{
    // Held weakly: the operation keeps this block. Whoever finishes the
    // operation holds it until the block has run; the queued calls below
    // hold it until they have run.
    std::weak_ptr<CVSocialQLHTTPRequestOperation> weak =
        std::static_pointer_cast<CVSocialQLHTTPRequestOperation>(shared_from_this());
    setCompletionBlock(
        [weak, success = std::move(success), failure = std::move(failure)] {
            auto self = weak.lock();
            if (!self)
                return;
            // An error without a failure block ends here; the success block is not called in its
            // place.
            if (std::optional<ns::Error> error = self->error()) {
                if (!failure)
                    return;
                // The queues are read at completion, so one set after this method was called still
                // takes effect if the operation hasn't completed.
                gcd::QueuePtr queue = self->failureCallbackQueue();
                (queue ? queue : gcd::Queue::main())->async([self, failure, error = *error] { failure(*self, error); });
            } else if (success) {
                gcd::QueuePtr queue = self->successCallbackQueue();
                (queue ? queue : gcd::Queue::main())->async([self, success] {
                    success(*self, self->responseData().value_or(ns::Data()));
                });
            }
        },
        gcd::Queue::global());
}

// ---- pause and partial replies ----------------------------------------------------------

void CVSocialQLHTTPRequestOperation::pause()
{
    // The lock spans both steps, so no other holder of it can act between pausing and asking for
    // the rest.
    std::lock_guard lock(m_lock);
    CVSocialQLURLConnectionOperation::pause();
    askForTheRestOnResume();
}

std::optional<std::pair<long long, long long>> CVSocialQLHTTPRequestOperation::offsetAndTotalOfContentRange(
    std::string_view range)
{
    if (!range.starts_with("bytes"))
        return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= range.size(); ++i) {
        if (i == range.size() || range[i] == ' ' || range[i] == '-' || range[i] == '/') {
            fields.push_back(range.substr(start, i - start));
            start = i + 1;
        }
    }
    if (fields.size() != 4)
        return std::nullopt;
    long long total = ns::longLongValue(fields[2]);
    return std::make_pair(ns::longLongValue(fields[1]), total == 0 ? -1 : total);
}

void CVSocialQLHTTPRequestOperation::responseArrived(const net::HTTPURLResponse& response)
{
    long long total = response.expectedContentLength();
    long long offset = 0;
    // Only a 206 can start past the first byte. If its Content-Range is absent or has another
    // form, the offset stays 0 and the expected length stands, as for a full reply.
    if (response.statusCode() == 206) {
        if (auto range = offsetAndTotalOfContentRange(response.valueForHTTPHeaderField("Content-Range").value_or("")))
            std::tie(offset, total) = *range;
    }
    m_offsetContentLength = std::max(offset, 0LL);
    m_totalContentLength = total;
}
