#pragma once
// What a row of the game's public discussion or of a player's message board
// shows of a comment: the author's name, the time as "MM-dd HH:mm" and the
// text.

#include "platform/foundation/Value.h"

#include <string>

struct M2001CommentModel {
    std::string userAvatar;  // not sent by the service: the rows show a fixed picture
    std::string username;
    std::string time;
    std::string content;

    // From a comment of the service ({"user_name", "created_time",
    // "content"}). The time is cut from "yyyy-MM-dd HH:mm:ss"; a shorter
    // text is shown as it came.
    static M2001CommentModel m2001CommentModelWithDict(const ns::Value& dict);
};
