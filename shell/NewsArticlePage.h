#pragma once
// What the news article screen offers the actions that open it: the mark
// that it is opened on its own (presented, not from a news list) and the
// news record {"NewsID", "NewsTitle", "NewsTime", "FirstColImage"} with its
// column key ("NEWS_KUAI_XUN" for a live-flash item, "NEWS_REMOTE_PUSH" for
// a pushed article).

#include "platform/foundation/ValueFwd.h"

#include <string>

class NewsArticlePage {
public:
    virtual ~NewsArticlePage() = default;
    virtual void isRemoteNotification() = 0;
    virtual void initDataWithNewsColumn(const std::string& column, const ns::Value& record) = 0;
};
