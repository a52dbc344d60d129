#include "tests/fakes/FakeGameService.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"

#include <algorithm>
#include <cmath>

namespace fakes {

namespace {

const char* kTypes[] = { "min1", "min5", "min15", "min30", "min60", "hr2", "hr4", "day", "week" };

ns::Value refusal(int code, const char* msg) { return { { "code", code }, { "msg", msg } }; }

FakeHttpServer::Reply jsonReply(const ns::Value& value)
{
    return FakeHttpServer::Reply(value.dump()).type("application/json");
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

FakeGameService::FakeGameService(FakeHttpServer& community, FakeProductSite& accounts, std::string signingKey)
    : m_accounts(accounts)
    , m_signingKey(std::move(signingKey))
{
    m_source = [this] {
        std::uniform_int_distribution<std::size_t> type(0, std::size(kTypes) - 1);
        return Series { { { "code", "XAU" }, { "code_name", "现货黄金" }, { "excode", "WGJS" },
                            { "excode_name", "国际黄金" }, { "decimal", 2 } },
            kTypes[type(m_random)], randomBars(200, 1800, unsigned(m_random())) };
    };
    page(community, "single_random", { "user_id", "time", "token", "key" },
        [this](const ns::Value&, const FakePeer::Fields&) {
            Series series = m_source();
            return ns::Value { { "Code", 0 }, { "kline", series.kline }, { "kline_type", series.klineType },
                { "kline_data", series.bars } };
        });
    page(community, "play_record",
        { "user_id", "play_type", "start_time", "score", "excode", "code", "excode_name", "code_name", "kline_type",
            "time", "token", "key", "rate" },
        [this](const ns::Value& fields, const FakePeer::Fields& ordered) {
            if (fields["play_type"] != "1" || !isDigits(fields["start_time"].get<std::string>()))
                return refusal(11, "记录错误");
            m_records.push_back(ordered);
            return ns::Value { { "code", 0 } };
        });
}

void FakeGameService::setSeriesSource(SeriesSource source)
{
    std::lock_guard lock(m_mutex);
    m_source = std::move(source);
}

std::vector<FakePeer::Fields> FakeGameService::playRecords()
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

ns::Value FakeGameService::randomBars(std::size_t count, double start, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0, 0.004);
    std::uniform_real_distribution<double> reach(0, 0.003);
    ns::Value bars = ns::Value::array();
    double close = start;
    for (std::size_t i = 0; i < count; ++i) {
        double open = close;
        close = std::max(0.01, open * (1 + step(random)));
        double high = std::max(open, close) * (1 + reach(random));
        double low = std::min(open, close) * (1 - reach(random));
        bars.push_back({ { "Open", ns::format("%.2f", open) }, { "High", ns::format("%.2f", high) },
            { "Low", ns::format("%.2f", low) }, { "Close", ns::format("%.2f", close) } });
    }
    return bars;
}

void FakeGameService::page(
    FakeHttpServer& server, const char* name, std::vector<std::string_view> order, Handler handler)
{
    server.on("POST", std::string("/society/game_kline/") + name + ".php",
        [this, order = std::move(order), handler = std::move(handler)](const FakeHttpServer::Request& request) {
            if (!request.query.empty())
                return FakeHttpServer::Reply("no query expected", 400);
            auto fields = FakeCommunityService::multipartFields(request);
            if (!fields || fields->size() != order.size())
                return FakeHttpServer::Reply("bad form", 400);
            ns::Value values = ns::Value::object();
            for (std::size_t i = 0; i < order.size(); ++i) {
                if ((*fields)[i].first != order[i])
                    return FakeHttpServer::Reply("fields out of order", 400);
                values[(*fields)[i].first] = (*fields)[i].second;
            }
            std::string time = values["time"];
            if (!isDigits(time) || time.size() < 6)
                return jsonReply(refusal(2, "时间错误"));
            std::string token = values["token"];
            if (values["key"] != FakePeer::signature({ token, time.substr(time.size() - 6), m_signingKey }))
                return jsonReply(refusal(3, "签名错误"));
            auto user = m_accounts.userById(values["user_id"]);
            if (!user || token.empty() || user->token != token)
                return jsonReply(refusal(8, "请重新登录"));
            std::lock_guard lock(m_mutex);
            return jsonReply(handler(values, *fields));
        });
}

}  // namespace fakes
