/*
 * Turns a service comment into display texts through M2001Board::textOf(), so missing or null
 * fields become empty strings.
 */
#include "community/game/M2001CommentModel.h"

#include "community/game/M2001Board.h"
#include "platform/foundation/Text.h"

namespace {

// "yyyy-MM-dd HH:mm:ss": "MM-dd HH:mm" starts at 5 and is 11 long.
constexpr std::size_t kTimeStart = 5;
constexpr std::size_t kTimeLength = 11;

}  // namespace

M2001CommentModel M2001CommentModel::m2001CommentModelWithDict(const ns::Value& dict)
{
    M2001CommentModel model;
    model.username = M2001Board::textOf(dict, "user_name");
    std::string created = M2001Board::textOf(dict, "created_time");
    // The cut needs 5 + 11 = 16 UTF-16 units; a full 19-unit time loses its year and seconds.
    model.time = ns::utf16Length(created) >= kTimeStart + kTimeLength
        ? ns::utf16Substring(created, kTimeStart, kTimeLength)
        : created;
    model.content = M2001Board::textOf(dict, "content");
    return model;
}
