#pragma once
// What the binary-option screen tests share: the market server and push
// feed of the quote tests (virtual clock), the community host with the
// binary-option service, a signed-in community user, and the alert on top.

#include "AFLib/AFMarketData.h"
#include "AFLib/AppSetting.h"
#include "AFLib/MUserData.h"
#include "platform/uikit/Dialog.h"
#include "tests/fakes/FakeBinaryOptionService.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/quotes/QuoteScreenTesting.h"
#include "tests/support/ScopedTimeZone.h"
#include "trading/binaryoption/M2005MainView.h"

#include <optional>
#include <string>

namespace m2005test {

using quotetest::Strings;
using testsupport::waitFor;

inline constexpr const char* kUserId = "10001";
inline constexpr const char* kToken = "tok-10001";
inline constexpr const char* kSigningKey = "m2005_test_sign_key_1";
inline constexpr double kStart = 1'699'999'210;  // 2023-11-14 22:00:10 UTC

class M2005Test : public quotetest::QuoteScreenTest {
protected:
    void SetUp() override
    {
        QuoteScreenTest::SetUp();
        // Ten seconds past a whole hour: the first expiry mark is 14:50 away.
        clock.clock().setNow(kStart);
        ns::Configuration::shared().set("community.baseUrl", host.url(""));
        ns::Configuration::shared().set("community.signingKey", kSigningKey);
        MUserData::manager()->setUserDict({ { "user_id", kUserId }, { "name", "小明" }, { "token", kToken } });
        M2005MainView::setSelectedIndex(0);
        AFMarketData::resetData();
    }
    void TearDown() override
    {
        host.stop();  // its routes call the service, which goes first
        if (auto alert = ui::testing::topAlert())
            alert->dismissWithClickedButtonIndex(0, false);
        MUserData::manager()->setUserDict(nullptr);
        AFMarketData::resetData();
        QuoteScreenTest::TearDown();
    }

    // The message of the alert on top, dismissed; nullopt without one.
    static std::optional<std::string> takeAlert()
    {
        auto alert = ui::testing::topAlert();
        if (!alert)
            return std::nullopt;
        std::string message = alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
        return message;
    }
    // The fields of the requests to a path, in order, each as "name=value".
    Strings fieldsOf(const fakes::FakeHttpServer::Request& request)
    {
        Strings fields;
        for (const auto& part : request.parts)
            fields.push_back(part.name + "=" + part.content);
        return fields;
    }
    std::size_t requestCount(const char* path) { return host.requests(path).size(); }

    testsupport::ScopedTimeZone zone { "Asia/Shanghai" };
    fakes::FakeHttpServer host;
    fakes::FakeBinaryOptionService service { host, kSigningKey,
        [](const std::string& userId) -> std::optional<std::string> {
            return userId == kUserId ? std::optional<std::string>(kToken) : std::nullopt;
        },
        [this](const std::string& excode, const std::string& code) -> std::optional<std::string> {
            for (const ns::Value& row : simulation->quotes(excode)) {
                if (ns::stringForKey(row, "Code") == code)
                    return ns::stringForKey(row, "Last");
            }
            return std::nullopt;
        } };
};

}  // namespace m2005test
