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
    page(community, "/society/game_kline/single_random.php", { "user_id", "time", "token", "key" },
        [this](const ns::Value&, const FakePeer::Fields&) {
            Series series = m_source();
            return ns::Value { { "Code", 0 }, { "kline", series.kline }, { "kline_type", series.klineType },
                { "kline_data", series.bars } };
        });
    page(community, "/society/game_kline/play_record.php",
        { "user_id", "play_type", "start_time", "score", "excode", "code", "excode_name", "code_name", "kline_type",
            "time", "token", "key", "rate" },
        [this](const ns::Value& fields, const FakePeer::Fields& ordered) {
            if (fields["play_type"] != "1" || !isDigits(fields["start_time"].get<std::string>()))
                return refusal(11, "记录错误");
            m_records.push_back(ordered);
            return ns::Value { { "code", 0 } };
        });
    serveUsdVote(community);
}

void FakeGameService::serveUsdVote(FakeHttpServer& community)
{
    m_usdDate = [] { return std::string("2026-01-05"); };
    page(community, "/society/game_usd/statistic_show.php", { "user_id", "token", "time", "key" },
        [this](const ns::Value&, const FakePeer::Fields&) {
            if (m_usdStateFailing)
                return ns::Value();
            return ns::Value { { "code", 0 },
                { "usd", { { "usd_date", m_usdDate() }, { "up", std::to_string(m_up) },
                             { "down", std::to_string(m_down) } } } };
        });
    page(community, "/society/game_usd/statistic.php", { "user_id", "type", "token", "time", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields& ordered) {
            std::string type = fields["type"];
            if (type != "1" && type != "2")
                return refusal(20, "投票类型错误");
            std::pair<std::string, std::string> voter { m_usdDate(), fields["user_id"] };
            if (std::find(m_usdVoters.begin(), m_usdVoters.end(), voter) != m_usdVoters.end())
                return refusal(21, "今天已经投过票了");
            m_usdVoters.push_back(voter);
            (type == "1" ? m_up : m_down) += 1;
            m_usdVotes.push_back(ordered);
            return ns::Value { { "code", 0 } };
        });
    page(community, "/society/game_usd/comment.php", { "user_id", "content", "token", "time", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string content = fields["content"];
            if (content.empty())
                return refusal(22, "评论内容为空");
            auto user = m_accounts.userById(fields["user_id"]);
            std::string createdTime = "2026-01-05 09:30:00";
            int id = addUsdCommentLocked(fields["user_id"], user ? user->name : "", content, createdTime);
            return ns::Value { { "code", 0 }, { "usd_comment_id", id }, { "created_time", createdTime } };
        });
    page(community, "/society/game_usd/comment_show.php", { "user_id", "last_id", "token", "time", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string lastIdText = fields["last_id"];
            if (!isDigits(lastIdText))
                return refusal(23, "参数错误");
            m_usdCommentPages.push_back(lastIdText);
            long lastId = std::stol(lastIdText);
            ns::Value comments = ns::Value::array();
            for (const auto& comment : m_usdComments)
                if ((lastId == 0 || comment["id"].get<long>() < lastId) && comments.size() < kUsdPageSize)
                    comments.push_back(comment);
            return ns::Value { { "code", 0 }, { "comments", comments } };
        });
}

void FakeGameService::setUsdDateSource(std::function<std::string()> source)
{
    std::lock_guard lock(m_mutex);
    m_usdDate = std::move(source);
}

void FakeGameService::setUsdCounts(int up, int down)
{
    std::lock_guard lock(m_mutex);
    m_up = up;
    m_down = down;
}

int FakeGameService::addUsdComment(const std::string& userId, const std::string& userName,
    const std::string& content, const std::string& createdTime)
{
    std::lock_guard lock(m_mutex);
    return addUsdCommentLocked(userId, userName, content, createdTime);
}

int FakeGameService::addUsdCommentLocked(const std::string& userId, const std::string& userName,
    const std::string& content, const std::string& createdTime)
{
    int id = ++m_lastCommentId;
    m_usdComments.insert(m_usdComments.begin(),
        ns::Value { { "id", id }, { "user_id", userId }, { "user_name", userName },
            { "user_avatar_small", "" }, { "user_avatar_original", "" }, { "content", content },
            { "created_time", createdTime } });
    return id;
}

void FakeGameService::setUsdStateFailing(bool failing)
{
    std::lock_guard lock(m_mutex);
    m_usdStateFailing = failing;
}

std::vector<FakePeer::Fields> FakeGameService::usdVotes()
{
    std::lock_guard lock(m_mutex);
    return m_usdVotes;
}

std::vector<std::string> FakeGameService::usdCommentPages()
{
    std::lock_guard lock(m_mutex);
    return m_usdCommentPages;
}

ns::Value FakeGameService::usdComments()
{
    std::lock_guard lock(m_mutex);
    return m_usdComments;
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
    FakeHttpServer& server, std::string path, std::vector<std::string_view> order, Handler handler)
{
    server.on("POST", path,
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
            ns::Value reply = handler(values, *fields);
            // A handler's null stands for the service being down.
            return reply.is_null() ? FakeHttpServer::Reply("unavailable", 500) : jsonReply(reply);
        });
}

}  // namespace fakes
