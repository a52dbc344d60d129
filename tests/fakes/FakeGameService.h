#pragma once
// The community service's game endpoints, the K-line game under
// /society/game_kline/ and the dollar-index vote under /society/game_usd/,
// served beside the user endpoints on the community fake's server: multipart
// POSTs whose parts come exactly in the endpoint's order, signed with the
// user's token ("key" = lower-case md5 of token + the last six digits of
// "time" + the signing key), from a user the product site knows with that
// token. Anything malformed is refused with 400; a bad signature or an
// unknown user with a JSON refusal {"code": n, "msg": ...}.
//   single_random.php  user_id, time, token, key
//       {"Code": 0, "kline": {...}, "kline_type": "...", "kline_data": [...]}
//       (capital C on this endpoint alone), a series from the source
//   play_record.php    user_id, play_type, start_time, score, excode, code,
//                      excode_name, code_name, kline_type, time, token,
//                      key, rate        -> {"code": 0}, the record kept
//   game_usd/statistic_show.php  user_id, token, time, key
//       {"code": 0, "usd": {"usd_date", "up", "down"}} for the voting date
//   game_usd/statistic.php       user_id, type, token, time, key
//       type "1" up or "2" down, one vote per user and date (a second is
//       refused with code 21)
//   game_usd/comment.php         user_id, content, token, time, key
//       {"code": 0, "usd_comment_id", "created_time"}; empty content refused
//   game_usd/comment_show.php    user_id, last_id, token, time, key
//       {"code": 0, "comments": [...]}: newest first, kUsdPageSize at a
//       time, "0" the newest page, else those with a smaller id
//   leader_board.php   user_id, type, time, token, key
//       {"code": 0, "leader_board": [{"user_id", "user_name", "score_day",
//       "score_week", "score_month", "score_totals"}...]} best of the
//       period ("day", "week", "month" or "totals") first
//   status_public_show.php   user_id, last_id, time, token, key
//   status_private_show.php  user_id, channel_user_id, last_id, time,
//                            token, key (on every page)
//       {"code": 0, "status": [{"status_id", "user_name", "created_time",
//       "content"}...]}: newest first, kBoardPageSize at a time, "0" the
//       newest page, else those with a smaller status_id
//   status_public.php        user_id, content, time, token, key
//   status_private.php       user_id, channel_user_id, content, time,
//                            token, key
//       {"code": 0}; empty content or more than 140 characters refused
//   user_info.php      user_id, search_user_id, time, token, key
//       {"code": 0, "user_info": {"user_name", "play_totals", "play_win",
//       "score_totals"}, "user_level": {"level_name"}}
//   play_record_show.php  user_id, search_user_id, last_id, time, token, key
//       {"code": 0, "play_record": [{"record_id", "start_time", "end_time",
//       "code_name", "kline_type", "rate", "score"}...]}, newest first,
//       kBoardPageSize at a time by record_id

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fakes {

class FakeProductSite;

class FakeGameService {
public:
    // A series to play: the instrument ({"code", "code_name", "excode",
    // "excode_name", "decimal"}), the period and the bars, oldest first.
    struct Series {
        ns::Value kline;
        std::string klineType;
        ns::Value bars;
    };
    using SeriesSource = std::function<Series()>;

    // Serves on `community` (the server of the community base URL).
    FakeGameService(FakeHttpServer& community, FakeProductSite& accounts, std::string signingKey);
    // The community server's replies call into this service: it stops
    // serving before the service goes.
    ~FakeGameService();

    // Where the series come from; by default a random walk of 200 bars of
    // gold at two decimals on a random period.
    void setSeriesSource(SeriesSource source);
    // The fields of every accepted play record, in order.
    std::vector<FakePeer::Fields> playRecords();

    // ---- The dollar-index vote
    static constexpr std::size_t kUsdPageSize = 10;
    // The date being voted on, asked at every state fetch; "2026-01-05" by default.
    void setUsdDateSource(std::function<std::string()> source);
    void setUsdCounts(int up, int down);
    // Keeps the votes in a file, so that a service started again on it
    // knows who voted for which date and counts those of the voting date (a
    // client that remembers its vote goes straight to the results). Call
    // after the date source and the counts are set.
    void setUsdVotesFile(std::filesystem::path file);
    // Adds a comment as the newest; its id.
    int addUsdComment(const std::string& userId, const std::string& userName, const std::string& content,
                      const std::string& createdTime);
    // The state fetch answers with HTTP 500 while failing.
    void setUsdStateFailing(bool failing);
    // The accepted votes' fields and the comment fetches' last_id, in order.
    std::vector<FakePeer::Fields> usdVotes();
    std::vector<std::string> usdCommentPages();
    ns::Value usdComments();

    // ---- The K-line game's leaderboards, player pages and boards
    static constexpr std::size_t kBoardPageSize = 30;
    struct Player {
        std::string userId;
        std::string userName;
        int scoreDay { 0 }, scoreWeek { 0 }, scoreMonth { 0 }, scoreTotals { 0 };
        int playTotals { 0 }, playWin { 0 };
    };
    void addPlayer(Player player);
    // Adds a comment to the public discussion (channel "") or a message to
    // that player's board, as the newest; its status_id.
    int addStatus(const std::string& channelUserId, const std::string& userName, const std::string& content,
        const std::string& createdTime);
    // Adds a record ({"start_time", "end_time", "code_name", "kline_type",
    // "rate", "score"}) to the player's history as the newest; its record_id.
    int addPlayRecord(const std::string& userId, ns::Value record);
    // The public discussion (channel "") or a player's board, newest first.
    ns::Value statuses(const std::string& channelUserId);
    // Players, comments, messages and a history for the simulator, its demo
    // user among the players.
    void seedBoards(const std::string& demoUserId, const std::string& demoName);

    // A random walk of `count` bars from `start`, two decimals as text.
    static ns::Value randomBars(std::size_t count, double start, unsigned seed);

private:
    using Handler = std::function<ns::Value(const ns::Value& fields, const FakePeer::Fields& ordered)>;
    void page(FakeHttpServer& server, std::string path, std::vector<std::string_view> order, Handler handler);
    void serveUsdVote(FakeHttpServer& community);
    void serveBoards(FakeHttpServer& community);
    Player& playerLocked(const std::string& userId);
    int addStatusLocked(const std::string& channelUserId, const std::string& userName, const std::string& content);
    int addPlayRecordLocked(const std::string& userId, ns::Value record);
    ns::Value statusPage(const std::string& channelUserId, const std::string& lastIdText);
    int addUsdCommentLocked(const std::string& userId, const std::string& userName, const std::string& content,
                            const std::string& createdTime);

    FakeHttpServer& m_community;
    FakeProductSite& m_accounts;
    std::string m_signingKey;
    std::mutex m_mutex;
    SeriesSource m_source;
    std::mt19937 m_random { 7 };
    std::vector<FakePeer::Fields> m_records;
    std::function<std::string()> m_usdDate;
    int m_up { 0 }, m_down { 0 };
    bool m_usdStateFailing { false };
    int m_lastCommentId { 0 };
    ns::Value m_usdComments = ns::Value::array();  // newest first
    std::vector<FakePeer::Fields> m_usdVotes;
    std::vector<std::pair<std::string, std::string>> m_usdVoters;  // (date, user_id)
    std::filesystem::path m_usdVotesFile;
    ns::Value m_usdKeptVotes = ns::Value::array();  // {"date", "user_id", "type"}
    std::vector<std::string> m_usdCommentPages;
    std::vector<Player> m_players;
    struct Status {
        std::string channelUserId;
        ns::Value item;
    };
    std::vector<Status> m_statuses;  // newest first
    int m_lastStatusId { 0 };
    std::vector<std::pair<std::string, ns::Value>> m_history;  // (user_id, record), newest first
    int m_lastRecordId { 0 };
};

}  // namespace fakes
