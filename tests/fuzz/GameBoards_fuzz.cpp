#include "community/game/M2001Board.h"
#include "community/game/M2001CommentModel.h"
#include "community/game/M2001PersonalHistoryViewCell.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

// Any reply of the game's boards (comments, messages, play records): every
// item reads into valid text, the time of a comment is never longer than
// its slice, and the paging key of the last item is a number.
BRENMOOR_FUZZ_TARGET(GameBoards)
{
    auto reply = ns::JsonSerialization::JSONObjectWithData(ns::Data(data, data + size));
    if (!reply)
        return 0;
    for (const char* key : { "status", "play_record", "leader_board" }) {
        ns::Value items = M2001Board::arrayOf(*reply, key);
        for (const auto& item : items) {
            M2001CommentModel model = M2001CommentModel::m2001CommentModelWithDict(item);
            std::string created = M2001Board::textOf(item, "created_time");
            if (!ns::isValidUtf8(model.time) && ns::isValidUtf8(created))
                std::abort();
            if (ns::utf16Length(created) >= 16 && ns::utf16Length(model.time) > 11)
                std::abort();
            if (M2001PersonalHistoryViewCell::klineTypeName(M2001Board::textOf(item, "kline_type")).empty())
                std::abort();
            (void)M2001PersonalHistoryViewCell::timeText(M2001Board::textOf(item, "start_time"));
        }
        std::string last = M2001Board::lastIdOf(items, "status_id");
        if (!items.empty() && (last.empty() || last.find_first_not_of("-0123456789") != std::string::npos))
            std::abort();
    }
    return 0;
}
