/*
 * Sends HTTP requests along two paths. Blocking calls build a request and hand it to
 * statusChecked, which takes nothing but status 200 and answers with the body as text.
 * Non-blocking calls go through startOperation, which reports either a body or an error to a
 * completion. The product-site posts share accountRequest for their address and form body, so a
 * new one needs just its path and fields. The account password lives apart from these requests, in
 * the keychain, and is not filled into them from there.
 */
#include "AFLib/AFNetManager.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "platform/security/Keychain.h"

namespace {

ns::SharedInstance<AFNetManager> s_sharedAFNetManager;

constexpr const char* kKeychainService = "product-site";
// Names both the old user-defaults entry and the keychain entry. Changing it would leave a
// password already stored under either one unread.
constexpr const char* kPasswordKey = "MYPASSWORD";

// The bytes are checked as a whole: one malformed sequence rejects the entire body instead of
// giving a partly readable text.
std::optional<std::string> utf8Text(const ns::Data& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    return ns::isValidUtf8(text) ? std::optional(std::move(text)) : std::nullopt;
}

net::URLRequest requestFor(std::string_view url, const char* method, std::string_view contentType,
                           std::string_view body = {})
{
    net::URLRequest request(net::URL::fromString(url));
    request.setHTTPMethod(method);
    request.setValue(std::string(contentType), "Content-Type");
    // Wrapping the pointer in a string_view compares characters; comparing two const char pointers
    // would compare addresses. For any other method the body argument is ignored.
    if (std::string_view(method) == "POST")
        request.setHTTPBody(ns::Data(body.begin(), body.end()));
    return request;
}

// Runs one request as an HTTP request operation (network thread, reply on
// the main queue). The plain response serializer turns a status outside
// 200-299 into its "request failed" error.
void startOperation(const net::URLRequest& request, AFNetManager::Completion completion)
{
    auto operation = QLHTTPRequestOperation::initWithRequest(request);
    // Success and failure each capture their own copy of the completion, because either block may
    // be the one that runs.
    operation->setCompletionBlockWithSuccess(
        [completion](QLHTTPRequestOperation&, const QLResponseObject& object) {
            // A response object that holds something other than raw bytes is reported as an empty
            // body. A success therefore carries a body, possibly empty, and no error.
            const auto* body = std::get_if<ns::Data>(&object);
            completion(body ? std::string(body->begin(), body->end()) : std::string(), std::nullopt);
        },
        [completion](QLHTTPRequestOperation&, const ns::Error& error) { completion(std::nullopt, error); });
    operation->start();
}

}  // namespace

std::shared_ptr<AFNetManager> AFNetManager::manager() { return s_sharedAFNetManager.get(); }
void AFNetManager::resetManager() { s_sharedAFNetManager.reset(); }

// ---- Blocking requests with a status check

std::optional<std::string> AFNetManager::statusChecked(const net::URLRequest& request)
{
    std::optional<net::HTTPURLResponse> response;
    auto body = net::URLConnection::sendSynchronousRequest(request, &response);
    // The response is tested before its status is read, since it stays empty when no HTTP reply
    // came. The test is for exactly 200: a 204 answers "-100" here, while startOperation counts it
    // as a success.
    if (!body || !response || response->statusCode() != 200)
        return kFailure;
    return utf8Text(*body);
}

std::optional<std::string> AFNetManager::httpRequest(std::string_view url)
{
    return statusChecked(requestFor(url, "GET", "text/html"));
}

std::optional<std::string> AFNetManager::httpRequestPost(std::string_view url, std::string_view postString)
{
    net::URLRequest request = requestFor(url, "POST", "text/html", postString);
    // Counts the bytes of the UTF-8 body, not its characters: a body of "a=金" has three characters
    // but a length of 5.
    request.setValue(ns::format("%d", postString.size()), "Content-Length");
    return statusChecked(request);
}

// ---- Product-site account and advert posts

net::URLRequest AFNetManager::accountRequest(std::string_view path, const AFUtils::QueryFields& fields)
{
    // The query is left empty on purpose: the fields travel in the form body, so a password does
    // not become part of the address. The path is given without a leading slash, as "login"
    // becomes "/varnpost/login".
    std::string url = AFUtils::urlWithQuery(ns::Configuration::shared().string("productSite.baseUrl"),
                                            "/varnpost/" + std::string(path), {});
    // The platform's default type for a form body, stated so the peer never
    // has to guess.
    return requestFor(url, "POST", "application/x-www-form-urlencoded", AFUtils::queryString(fields));
}

// Needs no instance, which lets the static httpPostAsync use it. httpPost spells out the same path
// and field itself, so a change to the advert request has to be made in both places.
net::URLRequest AFNetManager::advertListRequest() { return accountRequest("getAdmanage", { { "platform", "ios" } }); }

std::optional<std::string> AFNetManager::accountPost(std::string_view path, const AFUtils::QueryFields& fields)
{
    return statusChecked(accountRequest(path, fields));
}

std::optional<std::string> AFNetManager::httpPostLoginWithName(std::string_view name, std::string_view password)
{
    return accountPost("login", { { "username", std::string(name) }, { "password", std::string(password) } });
}

std::optional<std::string> AFNetManager::httpPostRegWithName(std::string_view, std::string_view mobile,
                                                             std::string_view code, std::string_view password,
                                                             std::string_view)
{
    // Only the phone, code and password vary; the other fields are fixed. As the repeated password
    // is ignored, comparing the two entries is left to the caller.
    return accountPost("reg", { { "act", "reg" },
                                { "module", "app" },
                                { "phone", std::string(mobile) },
                                { "check_code", "1" },
                                { "code", std::string(code) },
                                { "password", std::string(password) },
                                { "gid", "1" } });
}

std::optional<std::string> AFNetManager::httpPostCodeVelidaWithPhone(std::string_view phone)
{
    // Uses the same path as the recovery code. The fields alone tell the two requests apart: "act"
    // is "reg" here, "tid" is "1" there.
    return accountPost("send_sms", { { "act", "reg" }, { "phone", std::string(phone) } });
}

std::optional<std::string> AFNetManager::httpPostFindCodeVelidaWithPhone(std::string_view phone)
{
    return accountPost("send_sms", { { "phone", std::string(phone) }, { "tid", "1" } });
}

std::optional<std::string> AFNetManager::httpPostFindWithName(std::string_view, std::string_view mobile,
                                                              std::string_view code, std::string_view password,
                                                              std::string_view)
{
    return accountPost("retrieve", { { "phone", std::string(mobile) },
                                     { "code", std::string(code) },
                                     { "password", std::string(password) } });
}

std::optional<std::string> AFNetManager::httpPostPassChangeWithOldPass(std::string_view oldPassword,
                                                                       std::string_view newPassword,
                                                                       std::string_view repeatedPassword)
{
    // Without a stored phone the server would be asked about no account.
    auto phone = ns::UserDefaults::standard().stringForKey("myMobilePhone");
    // An empty stored phone counts as none. The nullopt given here looks the same to the caller as
    // a 200 reply that is not UTF-8, so it does not prove that a request was made.
    if (!phone || phone->empty())
        return std::nullopt;
    // Unlike registration and recovery, this post does send the repeated password, so the peer
    // receives both entries of the new one.
    return accountPost("edit", { { "phone", *phone },
                                 { "oldpassword", std::string(oldPassword) },
                                 { "password", std::string(newPassword) },
                                 { "repassword", std::string(repeatedPassword) } });
}

std::optional<std::string> AFNetManager::httpPost()
{
    return accountPost("getAdmanage", { { "platform", "ios" } });
}

void AFNetManager::httpPostAsync(Completion completion)
{
    startOperation(advertListRequest(), std::move(completion));
}

std::optional<std::string> AFNetManager::productSitePassword()
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    // The old entry is removed only after the keychain has accepted the password. If storing
    // fails, the entry stays in the user defaults and the next read tries the move again; removing
    // it first could lose the only copy.
    if (auto stored = defaults.stringForKey(kPasswordKey); stored && setProductSitePassword(*stored))
        defaults.removeObjectForKey(kPasswordKey);
    // The answer comes from the keychain even right after a failed move, so the text still waiting
    // in the user defaults is not what the caller gets.
    return sec::Keychain().secret(kKeychainService, kPasswordKey);
}

bool AFNetManager::setProductSitePassword(std::optional<std::string_view> password)
{
    sec::Keychain keychain;
    // Only nullopt removes the entry; an empty text is passed on to be stored. The result matters
    // to productSitePassword, which deletes the old copy on the strength of it.
    return password ? keychain.setSecret(*password, kKeychainService, kPasswordKey)
                    : keychain.removeSecret(kKeychainService, kPasswordKey);
}

// ---- Non-blocking GET

void AFNetManager::httpRequestAsync(const std::string& url, Completion completion, std::optional<double> timeout)
{
    net::URLRequest request(net::URL::fromString(url));
    // Tests whether a time-out was given, not its value, so an explicit 0 is also set on the
    // request.
    if (timeout)
        request.setTimeoutInterval(*timeout);
    startOperation(request, std::move(completion));
}
