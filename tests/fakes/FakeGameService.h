#pragma once
// The community service's K-line game endpoints under /society/game_kline/,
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

#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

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

    // Where the series come from; by default a random walk of 200 bars of
    // gold at two decimals on a random period.
    void setSeriesSource(SeriesSource source);
    // The fields of every accepted play record, in order.
    std::vector<FakePeer::Fields> playRecords();

    // A random walk of `count` bars from `start`, two decimals as text.
    static ns::Value randomBars(std::size_t count, double start, unsigned seed);

private:
    using Handler = std::function<ns::Value(const ns::Value& fields, const FakePeer::Fields& ordered)>;
    void page(FakeHttpServer& server, const char* name, std::vector<std::string_view> order, Handler handler);

    FakeProductSite& m_accounts;
    std::string m_signingKey;
    std::mutex m_mutex;
    SeriesSource m_source;
    std::mt19937 m_random { 7 };
    std::vector<FakePeer::Fields> m_records;
};

}  // namespace fakes
