/*
 * Adds a candlestick guessing game to an HTTP server owned by someone else: random price series,
 * play records, leaderboards, message boards and a daily up or down vote with comments. Each
 * endpoint goes through page(), which checks form, signature and login, takes m_mutex and runs the
 * handler with the lock held. Helpers ending in Locked expect that lock, while the public setters
 * and readers take it themselves and so must not be called from a handler. A play record updates
 * the player's scores and the history, from which the boards and record pages are built. Messages,
 * records and comments are stored newest first with rising ids, and the paging by last_id depends
 * on that.
 */
#include "tests/fakes/FakeGameService.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "tests/fakes/BeijingTime.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeProductSite.h"

#include <algorithm>
#include <cmath>

namespace fakes {

namespace {

// The default series source draws from this list, so a type added here turns up in random games
// without further changes.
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

std::string timeText(double secondsSince1970) { return BeijingTime::format(secondsSince1970, "yyyy-MM-dd HH:mm:ss"); }

// Each bound belongs to the higher level: 9 is the first level, 10 the second, 50 the third and
// 200 the last. A negative total also falls in the first.
const char* levelName(int scoreTotals)
{
    return scoreTotals < 10 ? "新手" : scoreTotals < 50 ? "学徒" : scoreTotals < 200 ? "高手" : "大师";
}

// What a text field says is wrong with a comment, or null.
const char* contentProblem(const std::string& content)
{
    // Trimming is for this test alone; the message is stored with its blanks.
    if (ns::trimWhitespaceAndNewlines(content).empty())
        return "内容不能为空";
    // The limit counts UTF-16 units, not bytes: 140 common Chinese characters pass, while an emoji
    // outside the basic plane uses up two.
    return ns::utf16Length(content) > 140 ? "内容不能超过140字" : nullptr;
}

}  // namespace

FakeGameService::FakeGameService(FakeHttpServer& community, FakeProductSite& accounts, std::string signingKey)
    : m_community(community)
    , m_accounts(accounts)
    , m_signingKey(std::move(signingKey))
{
    // The default source runs inside a handler, so m_random is used under m_mutex. A source that
    // replaces it runs under the same lock and must not call the public methods of this service.
    m_source = [this] {
        // The distribution includes both ends, hence the - 1 to stay inside kTypes.
        std::uniform_int_distribution<std::size_t> type(0, std::size(kTypes) - 1);
        // Braced initialisers are evaluated from left to right, so the type is drawn before the
        // seed for the bars.
        return Series { { { "code", "XAU" }, { "code_name", "现货黄金" }, { "excode", "WGJS" },
                            { "excode_name", "国际黄金" }, { "decimal", 2 } },
            kTypes[type(m_random)], randomBars(200, 1800, unsigned(m_random())) };
    };
    page(community, "/society/game_kline/single_random.php", { "user_id", "time", "token", "key" },
        [this](const ns::Value&, const FakePeer::Fields&) {
            Series series = m_source();
            // The status field is spelled "Code" in this reply, unlike the "code" of the others
            // here.
            return ns::Value { { "Code", 0 }, { "kline", series.kline }, { "kline_type", series.klineType },
                { "kline_data", series.bars } };
        });
    // The order is part of what is checked: "rate" comes after "key", at the very end, and moving
    // it would turn valid posts into 400 replies.
    page(community, "/society/game_kline/play_record.php",
        { "user_id", "play_type", "start_time", "score", "excode", "code", "excode_name", "code_name", "kline_type",
            "time", "token", "key", "rate" },
        [this](const ns::Value& fields, const FakePeer::Fields& ordered) {
            if (fields["play_type"] != "1" || !isDigits(fields["start_time"].get<std::string>()))
                return refusal(11, "记录错误");
            // Keeps the fields as they were sent, for playRecords(). The history shown to players
            // is a separate list, filled below.
            m_records.push_back(ordered);
            int score = ns::intValue(fields["score"].get<std::string>());
            Player& player = playerLocked(fields["user_id"]);
            // One score counts towards all four periods at once, and a negative score lowers them.
            for (int* period : { &player.scoreDay, &player.scoreWeek, &player.scoreMonth, &player.scoreTotals })
                *period += score;
            player.playTotals += 1;
            // A score of 0 counts as a game played but not as a win.
            player.playWin += score > 0 ? 1 : 0;
            // The start time is the one the client sent; the end time is this service's clock when
            // the post arrives, in whole seconds.
            addPlayRecordLocked(fields["user_id"],
                { { "start_time", fields["start_time"] },
                    { "end_time", std::to_string(static_cast<long long>(ns::Date::now().timeIntervalSince1970())) },
                    { "code_name", fields["code_name"] }, { "kline_type", fields["kline_type"] },
                    { "rate", fields["rate"] }, { "score", fields["score"] } });
            return ns::Value { { "code", 0 } };
        });
    serveUsdVote(community);
    serveBoards(community);
}

// The handlers on the server hold this object's pointer, so the server is stopped before the
// members go away. m_community is a reference, so the server has to outlive this object.
FakeGameService::~FakeGameService() { m_community.stop(); }

// Registers the leaderboard, message, user and record pages. Their handlers run with m_mutex held
// by page(), which is why they walk the lists directly and call the Locked helpers.
void FakeGameService::serveBoards(FakeHttpServer& community)
{
    page(community, "/society/game_kline/leader_board.php", { "user_id", "type", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string type = fields["type"];
            // A pointer to member picks the column once, and the sort below uses it for both
            // sides. An unknown type leaves it null and is refused before it is used.
            int Player::*score = type == "day" ? &Player::scoreDay
                : type == "week"               ? &Player::scoreWeek
                : type == "month"              ? &Player::scoreMonth
                : type == "totals"             ? &Player::scoreTotals
                                               : nullptr;
            if (!score)
                return refusal(30, "排行榜类型错误");
            std::vector<const Player*> ranked;
            // playerLocked() also creates players for people who merely post or are looked up, and
            // this keeps them off the board until they have played or scored.
            for (const Player& player : m_players)
                if (player.playTotals > 0 || player.scoreTotals != 0)
                    ranked.push_back(&player);
            // A stable sort leaves equal scores in the order the players were added: scores of 9,
            // 5 and 9 come out as the first, the third and then the second player.
            std::stable_sort(ranked.begin(), ranked.end(),
                [score](const Player* a, const Player* b) { return a->*score > b->*score; });
            ns::Value board = ns::Value::array();
            for (const Player* player : ranked)
                board.push_back({ { "user_id", player->userId }, { "user_name", player->userName },
                    { "score_day", std::to_string(player->scoreDay) },
                    { "score_week", std::to_string(player->scoreWeek) },
                    { "score_month", std::to_string(player->scoreMonth) },
                    { "score_totals", std::to_string(player->scoreTotals) } });
            return ns::Value { { "code", 0 }, { "leader_board", board } };
        });
    // The empty channel id stands for the public board; private messages carry the id of the user
    // whose channel they are in.
    page(community, "/society/game_kline/status_public_show.php", { "user_id", "last_id", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) { return statusPage("", fields["last_id"]); });
    page(community, "/society/game_kline/status_private_show.php",
        { "user_id", "channel_user_id", "last_id", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string channel = fields["channel_user_id"];
            // isDigits() refuses an empty text too, which matters here because an empty channel
            // would return the public board.
            if (!isDigits(channel))
                return refusal(23, "参数错误");
            return statusPage(channel, fields["last_id"]);
        });
    page(community, "/society/game_kline/status_public.php", { "user_id", "content", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            if (const char* problem = contentProblem(fields["content"]))
                return refusal(32, problem);
            // The author's name comes from the player kept here and not from the request. The call
            // creates the player if this is the first contact.
            addStatusLocked("", playerLocked(fields["user_id"]).userName, fields["content"]);
            return ns::Value { { "code", 0 } };
        });
    page(community, "/society/game_kline/status_private.php",
        { "user_id", "channel_user_id", "content", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string channel = fields["channel_user_id"];
            // Without this check an empty channel id would put a private message on the public
            // board.
            if (!isDigits(channel))
                return refusal(23, "参数错误");
            if (const char* problem = contentProblem(fields["content"]))
                return refusal(32, problem);
            addStatusLocked(channel, playerLocked(fields["user_id"]).userName, fields["content"]);
            return ns::Value { { "code", 0 } };
        });
    page(community, "/society/game_kline/user_info.php", { "user_id", "search_user_id", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string searched = fields["search_user_id"];
            // Has to be settled before playerLocked(), which would create a player for an unknown
            // id and so make the refusal below unreachable. Players added by addPlayer() count
            // even without an account.
            bool known = m_accounts.userById(searched)
                || std::any_of(m_players.begin(), m_players.end(),
                    [&](const Player& player) { return player.userId == searched; });
            if (!known)
                return refusal(31, "用户不存在");
            const Player& player = playerLocked(searched);
            return ns::Value { { "code", 0 },
                { "user_info",
                    { { "user_name", player.userName }, { "play_totals", std::to_string(player.playTotals) },
                        { "play_win", std::to_string(player.playWin) },
                        { "score_totals", std::to_string(player.scoreTotals) } } },
                { "user_level", { { "level_name", levelName(player.scoreTotals) } } } };
        });
    page(community, "/society/game_kline/play_record_show.php",
        { "user_id", "search_user_id", "last_id", "time", "token", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string lastIdText = fields["last_id"];
            if (!isDigits(lastIdText))
                return refusal(23, "参数错误");
            long lastId = std::stol(lastIdText);
            auto searched = fields.find("search_user_id");
            const std::string searchedUser =
                searched != fields.end() && searched->is_string() ? searched->get<std::string>() : std::string();
            ns::Value records = ns::Value::array();
            // The history is newest first, so taking the first matches below last_id gives the
            // next older page. A last_id of 0 starts at the newest record.
            for (const auto& [userId, record] : m_history)
                if (userId == searchedUser && (lastId == 0 || record["record_id"].get<long>() < lastId)
                    && records.size() < kBoardPageSize)
                    records.push_back(record);
            return ns::Value { { "code", 0 }, { "play_record", records } };
        });
}

// Returns one page of a channel, newest first, for the caller that holds m_mutex. The client
// passes the smallest id it has as last_id: with messages 7, 5 and 2 in a channel, 0 starts at 7,
// and 5 continues with 2. Ids are shared between channels, so gaps within one are normal. An empty
// page means there is nothing older.
ns::Value FakeGameService::statusPage(const std::string& channelUserId, const std::string& lastIdText)
{
    if (!isDigits(lastIdText))
        return refusal(23, "参数错误");
    long lastId = std::stol(lastIdText);
    ns::Value page = ns::Value::array();
    for (const Status& status : m_statuses)
        if (status.channelUserId == channelUserId && (lastId == 0 || status.item["status_id"].get<long>() < lastId)
            && page.size() < kBoardPageSize)
            page.push_back(status.item);
    return ns::Value { { "code", 0 }, { "status", page } };
}

// A user the service knows becomes a player with its first request; the
// leaderboards list the players who have played or scored.
FakeGameService::Player& FakeGameService::playerLocked(const std::string& userId)
{
    for (Player& player : m_players)
        if (player.userId == userId)
            return player;
    // A user without an account gets the id as a name, so the boards still have something to show.
    auto account = m_accounts.userById(userId);
    m_players.push_back({ .userId = userId, .userName = account ? account->name : userId });
    return m_players.back();
}

void FakeGameService::addPlayer(Player player)
{
    std::lock_guard lock(m_mutex);
    // std::move is just a cast here, so userId is still intact when playerLocked() searches for
    // it. A player already known is overwritten in place and keeps the position that decides ties
    // on the leaderboard.
    playerLocked(player.userId) = std::move(player);
}

int FakeGameService::addStatus(const std::string& channelUserId, const std::string& userName,
    const std::string& content, const std::string& createdTime)
{
    std::lock_guard lock(m_mutex);
    int id = addStatusLocked(channelUserId, userName, content);
    // The message just added is at the front, and the lock has been held since, so front() cannot
    // be another one. It replaces the current time that addStatusLocked() stamped.
    m_statuses.front().item["created_time"] = createdTime;
    return id;
}

int FakeGameService::addStatusLocked(
    const std::string& channelUserId, const std::string& userName, const std::string& content)
{
    int id = ++m_lastStatusId;
    // Inserting at the front keeps ids falling along the list, which statusPage() and addStatus()
    // both depend on.
    m_statuses.insert(m_statuses.begin(),
        Status { channelUserId,
            { { "status_id", id }, { "user_name", userName },
                { "created_time", timeText(ns::Date::now().timeIntervalSince1970()) }, { "content", content } } });
    return id;
}

int FakeGameService::addPlayRecord(const std::string& userId, ns::Value record)
{
    std::lock_guard lock(m_mutex);
    return addPlayRecordLocked(userId, std::move(record));
}

int FakeGameService::addPlayRecordLocked(const std::string& userId, ns::Value record)
{
    int id = ++m_lastRecordId;
    // Set here in all cases, so a record_id supplied by the caller is replaced and ids stay unique
    // and rising.
    record["record_id"] = id;
    m_history.insert(m_history.begin(), { userId, std::move(record) });
    return id;
}

// Returns the whole channel without the page limit, with an empty id for the public board.
ns::Value FakeGameService::statuses(const std::string& channelUserId)
{
    std::lock_guard lock(m_mutex);
    ns::Value items = ns::Value::array();
    for (const Status& status : m_statuses)
        if (status.channelUserId == channelUserId)
            items.push_back(status.item);
    return items;
}

// Fills the boards with demo content through the public adders. Each of them locks for itself, so
// this method must not hold m_mutex.
void FakeGameService::seedBoards(const std::string& demoUserId, const std::string& demoName)
{
    const Player players[] = {
        { "900001", "金融小白", 9, 23, 61, 158, 40, 26 },
        { "900002", "老K", 7, 31, 55, 402, 121, 77 },
        { "900003", "Grace", 4, 12, 70, 96, 33, 19 },
        { "900004", "趋势猎手", 3, 18, 44, 233, 88, 51 },
        { "900005", "短线王", 2, 9, 38, 61, 25, 14 },
        { "900006", "稳健派", 1, 6, 20, 47, 19, 10 },
        { demoUserId, demoName, 5, 14, 26, 35, 12, 7 },
    };
    for (const Player& player : players)
        addPlayer(player);
    double now = ns::Date::now().timeIntervalSince1970();
    const char* const comments[][2] = { { "老K", "今天的黄金一小时线太难做了，两次做空都被打止损。" },
        { "Grace", "先看MACD金叉再进场，胜率高不少。" }, { "趋势猎手", "顺势而为，别和趋势作对。" },
        { "金融小白", "新手求教：日线和周线的局哪个更容易拿分？" },
        { "短线王", "三十分钟线连赢五局，今天手感不错！" } };
    // Oldest first, because each insertion goes to the front: of the five comments the first is
    // dated five hours ago and the last one hour ago, so ids and times rise together.
    for (std::size_t i = 0; i < std::size(comments); ++i)
        addStatus("", comments[i][0], comments[i][1], timeText(now - 3600.0 * double(std::size(comments) - i)));
    // These land in the demo user's private channel, and the private page finds them only if
    // demoUserId consists of digits.
    addStatus(demoUserId, "老K", "你的周线局做得很漂亮，交流一下？", timeText(now - 7200));
    addStatus(demoUserId, "Grace", "加油，月榜见！", timeText(now - 1800));
    const char* const names[] = { "现货黄金", "欧元美元", "现货白银", "美元日元" };
    const char* const types[] = { "min30", "min60", "hr2", "hr4", "day", "week", "min5" };
    for (int i = 0; i < 12; ++i) {
        // Gives a fixed mix of wins and losses between -4 and 6: i = 0 gives -4, i = 1 gives 3, i
        // = 2 gives -1 and i = 3 gives 6.
        int score = (i * 7) % 11 - 4;
        // The games lie one day apart, from twelve days ago for i = 0 to one day ago for i = 11,
        // so the newest is again inserted last.
        double start = now - 86400.0 * (12 - i);
        // Adds to the history alone; the player's totals stay as set above. The rate follows the
        // sign of the score: 6 gives "10.20" and -4 gives "-6.80".
        addPlayRecord(demoUserId,
            { { "start_time", std::to_string(static_cast<long long>(start)) },
                { "end_time", std::to_string(static_cast<long long>(start + 130)) },
                { "code_name", names[i % std::size(names)] }, { "kline_type", types[i % std::size(types)] },
                { "rate", ns::format("%.2f", score * 1.7) }, { "score", std::to_string(score) } });
    }
}

// Registers the vote and its comments. The date comes from m_usdDate instead of the clock, so a
// test can fix the day or move it on.
void FakeGameService::serveUsdVote(FakeHttpServer& community)
{
    // Set before the pages that call it are registered, since calling an empty std::function
    // throws.
    m_usdDate = [] { return std::string("2026-01-05"); };
    page(community, "/society/game_usd/statistic_show.php", { "user_id", "token", "time", "key" },
        [this](const ns::Value&, const FakePeer::Fields&) {
            // The null value makes page() answer with a 500, as though the service were down. The
            // request has passed the signature and login checks by then.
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
            // A vote is tied to date and user together, so the same user may vote again once the
            // date source returns another day.
            std::pair<std::string, std::string> voter { m_usdDate(), fields["user_id"] };
            if (std::find(m_usdVoters.begin(), m_usdVoters.end(), voter) != m_usdVoters.end())
                return refusal(21, "今天已经投过票了");
            // Noted only after both refusals, so a rejected post does not use up the user's vote.
            m_usdVoters.push_back(voter);
            (type == "1" ? m_up : m_down) += 1;
            m_usdVotes.push_back(ordered);
            if (!m_usdVotesFile.empty()) {
                // The file is rewritten whole from the list of kept votes, so it stays one JSON
                // array that setUsdVotesFile() can read back.
                m_usdKeptVotes.push_back({ { "date", voter.first }, { "user_id", voter.second }, { "type", type } });
                ns::Files::writeAtomically(m_usdVotesFile, m_usdKeptVotes.dump());
            }
            return ns::Value { { "code", 0 } };
        });
    page(community, "/society/game_usd/comment.php", { "user_id", "content", "token", "time", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string content = fields["content"];
            // Looser than the message boards: a comment of blanks is accepted and no length limit
            // applies.
            if (content.empty())
                return refusal(22, "评论内容为空");
            auto user = m_accounts.userById(fields["user_id"]);
            // Worked out once, so that the reply and the stored comment carry the same time.
            std::string createdTime = timeText(ns::Date::now().timeIntervalSince1970());
            int id = addUsdCommentLocked(fields["user_id"], user ? user->name : "", content, createdTime);
            return ns::Value { { "code", 0 }, { "usd_comment_id", id }, { "created_time", createdTime } };
        });
    page(community, "/society/game_usd/comment_show.php", { "user_id", "last_id", "token", "time", "key" },
        [this](const ns::Value& fields, const FakePeer::Fields&) {
            std::string lastIdText = fields["last_id"];
            if (!isDigits(lastIdText))
                return refusal(23, "参数错误");
            // Logged after the digit check, so usdCommentPages() shows the valid page requests in
            // the order they came, empty pages included.
            m_usdCommentPages.push_back(lastIdText);
            long lastId = std::stol(lastIdText);
            ns::Value comments = ns::Value::array();
            // The same paging as in statusPage(): newest first, 0 for the start, otherwise ids
            // below last_id.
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

// Restores votes from an earlier run and makes later votes go to the same file. The date source is
// called here with m_mutex held, and it decides which votes count as today's, so it should be set
// first.
void FakeGameService::setUsdVotesFile(std::filesystem::path file)
{
    std::lock_guard lock(m_mutex);
    m_usdVotesFile = std::move(file);
    std::optional<std::string> text = ns::Files::read(m_usdVotesFile);
    std::optional<ns::Value> kept = text ? ns::JsonSerialization::JSONObjectWithData(*text) : std::nullopt;
    // The path is already stored at this point, so a missing or unreadable file simply starts an
    // empty record that the next vote writes.
    if (!kept || !kept->is_array())
        return;
    const std::string today = m_usdDate();
    for (const ns::Value& vote : *kept) {
        std::string date = ns::stringForKey(vote, "date"), userId = ns::stringForKey(vote, "user_id");
        std::string type = ns::stringForKey(vote, "type");
        // A skipped entry is not kept in memory either, so it disappears from the file with the
        // next vote.
        if (date.empty() || userId.empty() || (type != "1" && type != "2"))
            continue;
        m_usdKeptVotes.push_back(vote);
        // Votes of other days are kept as well, which still blocks a second vote if the date
        // source returns to that day.
        m_usdVoters.emplace_back(date, userId);
        // Today's votes are added to the current counts: after setUsdCounts(10, 5), two stored up
        // votes of today make it 12 to 5. Calling setUsdCounts() afterwards would replace them.
        if (date == today)
            (type == "1" ? m_up : m_down) += 1;
    }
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
    // Kept newest first like the messages, which is what comment_show.php pages through.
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
    // The list is returned as a copy made under the lock, so the caller can go through it while
    // requests still arrive.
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

// Builds a random walk of price bars as texts with two decimals. The generator is local and seeded
// by the caller, so with the same library the same arguments give the same bars.
ns::Value FakeGameService::randomBars(std::size_t count, double start, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0, 0.004);
    std::uniform_real_distribution<double> reach(0, 0.003);
    ns::Value bars = ns::Value::array();
    double close = start;
    for (std::size_t i = 0; i < count; ++i) {
        // Each bar opens at the previous close, so there are no gaps. The unrounded value is
        // carried on, and rounding happens in the texts alone.
        double open = close;
        // A step is normally distributed with a deviation of 0.4 percent, about 7.20 at a price of
        // 1800. The floor keeps the price above zero and the text from reading "0.00".
        close = std::max(0.01, open * (1 + step(random)));
        // Stretching outward from the larger and the smaller of the two keeps high and low around
        // the body. Open 1800 and close 1807.20, each with a reach of 0.001, give a high of
        // 1809.01 and a low of 1798.20.
        double high = std::max(open, close) * (1 + reach(random));
        double low = std::min(open, close) * (1 - reach(random));
        bars.push_back({ { "Open", ns::format("%.2f", open) }, { "High", ns::format("%.2f", high) },
            { "Low", ns::format("%.2f", low) }, { "Close", ns::format("%.2f", close) } });
    }
    return bars;
}

// Registers a POST path with the checks common to the game pages. A malformed request gets a plain
// 400; a bad time, signature or login gets a JSON refusal with code 2, 3 or 8. Handlers can
// therefore rely on the listed fields being present and on user_id belonging to a logged-in
// account.
void FakeGameService::page(
    FakeHttpServer& server, std::string path, std::vector<std::string_view> order, Handler handler)
{
    server.on("POST", path,
        [this, order = std::move(order), handler = std::move(handler)](const FakeHttpServer::Request& request) {
            if (!request.query.empty())
                return FakeHttpServer::Reply("no query expected", 400);
            auto fields = FakeCommunityService::multipartFields(request);
            // Must come before the loop, which indexes the received fields by the expected count.
            if (!fields || fields->size() != order.size())
                return FakeHttpServer::Reply("bad form", 400);
            ns::Value values = ns::Value::object();
            for (std::size_t i = 0; i < order.size(); ++i) {
                if ((*fields)[i].first != order[i])
                    return FakeHttpServer::Reply("fields out of order", 400);
                values[(*fields)[i].first] = (*fields)[i].second;
            }
            std::string time = values["time"];
            // The last six digits are signed, so a shorter time would make size() - 6 wrap around
            // below.
            if (!isDigits(time) || time.size() < 6)
                return jsonReply(refusal(2, "时间错误"));
            std::string token = values["token"];
            if (values["key"] != FakePeer::signature({ token, time.substr(time.size() - 6), m_signingKey }))
                return jsonReply(refusal(3, "签名错误"));
            auto user = m_accounts.userById(values["user_id"]);
            // The empty token is refused by itself; otherwise an account whose token is empty
            // would match a request that sends none.
            if (!user || token.empty() || user->token != token)
                return jsonReply(refusal(8, "请重新登录"));
            // Held for the whole handler, so checking for an earlier vote and storing the new one
            // cannot be split by another request.
            std::lock_guard lock(m_mutex);
            ns::Value reply = handler(values, *fields);
            // A handler's null stands for the service being down.
            return reply.is_null() ? FakeHttpServer::Reply("unavailable", 500) : jsonReply(reply);
        });
}

}  // namespace fakes
