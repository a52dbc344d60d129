#pragma once
// The market data server's quote pages, beside its clock:
//   GET /list.php?excode=&time=&token=&key=                the rows of an exchange
//   GET /custom.php?excode=custom&code=EX|C,EX|C&time=&token=&key=   watch-list rows
//   GET /time.php?excode=&code=&time=&token=&key=          time-share rows
//   GET /kline.php?excode=&code=&type=&time=&token=&key=   K-line bars
// Every page must carry exactly its fields, the "market.token" setting as
// token, and key = md5(subject + the last six characters of time + token +
// the "market.signingKey" setting), the subject being the exchange code or
// "custom"; anything else is refused with 403. Signed requests are answered
// from the content (empty arrays without one) unless a script answers first.

#include "tests/fakes/FakeMarketServer.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

class FakeMarketDataServer : public FakeMarketServer {
public:
    // What the pages serve; asked on the server's threads.
    class Content {
    public:
        virtual ~Content() = default;
        // The rows of an exchange; an empty array for one it does not know.
        virtual ns::Value quotes(const std::string& excode) = 0;
        virtual ns::Value timeShare(const std::string& excode, const std::string& code) = 0;
        virtual ns::Value kline(const std::string& excode, const std::string& code, const std::string& type) = 0;
    };
    enum class Page { List, Custom, Time, KLine };
    // Answers a signed request (its decoded fields), or nullopt to leave it to
    // the content.
    using Script = std::function<std::optional<Reply>(const ns::Value& fields)>;

    FakeMarketDataServer();
    // Stops serving before the content goes: a late request would read it.
    ~FakeMarketDataServer() override { stop(); }

    void setContent(std::shared_ptr<Content> content);
    // A null script gives the page back to the content.
    void script(Page page, Script script);
    // Every signed request of the page gets this reply.
    void setReply(Page page, Reply reply);
    // The key the server signs with; the setting's value unless one is set.
    void setSigningKey(std::optional<std::string> key);

private:
    void servePage(Page page, const char* path, std::vector<std::string_view> names);
    std::optional<ns::Value> signedFields(const Request& request, const std::vector<std::string_view>& names) const;
    Reply answer(Page page, const ns::Value& fields);

    mutable std::mutex m_pagesMutex;
    std::shared_ptr<Content> m_content;
    std::map<Page, Script> m_scripts;
    std::optional<std::string> m_signingKey;
};

}  // namespace fakes
