#pragma once
// Plain HTTP exchanges of the market core: a blocking GET (and POST) that
// answers the body as text or "-100", the product site's account and advert
// posts, and a non-blocking GET whose reply comes back on the main thread.
//
// Form values are percent-encoded from UTF-8, so a "&" or "=" in a password
// stays inside its field and non-ASCII text arrives intact. The blocking
// calls wait up to the request time-out (60 s); the account screens call
// them on the main thread. Instances share nothing; concurrent calls are
// safe.

#include "AFLib/AFUtils.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {
class URLRequest;
}

class AFNetManager {
public:
    // The reply body (nullopt when none came back) or the failure: no
    // reply, or a status outside 200-299.
    using Completion = std::function<void(std::optional<std::string> body, std::optional<ns::Error> error)>;

    static std::shared_ptr<AFNetManager> manager();
    static void resetManager();  // tests

    // The failure text of the status-checking calls.
    static constexpr const char* kFailure = "-100";

    // ---- Blocking requests with a status check

    // GET: the body as UTF-8 text; "-100" when the status is not 200 or no
    // reply came; nullopt for a 200 body that is not UTF-8.
    std::optional<std::string> httpRequest(std::string_view url);
    // POST of a ready-made body, sent as UTF-8; answers as httpRequest.
    std::optional<std::string> httpRequestPost(std::string_view url, std::string_view postString);

    // ---- Product-site account and advert posts
    // Each answers as httpRequest: "-100" for a status other than 200 or no
    // reply, nullopt for a body that is not UTF-8 text.

    std::optional<std::string> httpPostLoginWithName(std::string_view name, std::string_view password);
    // The name and the repeated password are not sent.
    std::optional<std::string> httpPostRegWithName(std::string_view name, std::string_view mobile,
                                                   std::string_view code, std::string_view password,
                                                   std::string_view repassword);
    std::optional<std::string> httpPostCodeVelidaWithPhone(std::string_view phone);      // registration code
    std::optional<std::string> httpPostFindCodeVelidaWithPhone(std::string_view phone);  // recovery code
    std::optional<std::string> httpPostFindWithName(std::string_view name, std::string_view mobile,
                                                    std::string_view code, std::string_view password,
                                                    std::string_view repassword);
    // For the phone stored under "myMobilePhone"; with none stored nothing is
    // sent and the answer is nullopt.
    std::optional<std::string> httpPostPassChangeWithOldPass(std::string_view oldPassword,
                                                             std::string_view newPassword,
                                                             std::string_view repeatedPassword);
    std::optional<std::string> httpPost();  // the advert list
    // The advert list without blocking: the completion runs on the main
    // queue with the reply (any 2xx status) or the failure.
    static void httpPostAsync(Completion completion);

    // The product-site account's password, kept in the keychain. A password
    // left in the user defaults under "MYPASSWORD" moves there when read.
    static std::optional<std::string> productSitePassword();
    // nullopt forgets it. False when the keychain cannot store it.
    static bool setProductSitePassword(std::optional<std::string_view> password);

    // ---- Non-blocking GET

    // Starts a GET as an HTTP request operation; `completion` runs on the
    // main queue with the reply (any 2xx status) or the failure (the
    // response serializer's "request failed" error for another status).
    // Without a time-out, the settings' default one.
    static void httpRequestAsync(
        const std::string& url, Completion completion, std::optional<double> timeout = std::nullopt);

private:
    static std::optional<std::string> statusChecked(const net::URLRequest& request);
    static net::URLRequest accountRequest(std::string_view path, const AFUtils::QueryFields& fields);
    static net::URLRequest advertListRequest();
    std::optional<std::string> accountPost(std::string_view path, const AFUtils::QueryFields& fields);
};
