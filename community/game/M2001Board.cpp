/*
 * Helpers for the game's screens that read service replies tolerantly and adjust views. Missing or
 * mistyped data becomes an empty text or array, so callers can go on without checking the shape of
 * a reply first.
 */
#include "community/game/M2001Board.h"

#include "platform/foundation/Text.h"
#include "ui/ScrollViewPullRefresh.h"

std::string M2001Board::textOf(const ns::Value& dict, const char* key)
{
    const ns::Value* value = dict.is_object() ? ns::find(dict, key) : nullptr;
    return value && !value->is_null() ? ns::description(*value) : std::string();
}

ns::Value M2001Board::arrayOf(const ns::Value& body, const char* key)
{
    const ns::Value* value = body.is_object() ? ns::find(body, key) : nullptr;
    return value && value->is_array() ? *value : ns::Value::array();
}

std::string M2001Board::lastIdOf(const ns::Value& items, const char* key)
{
    if (!items.is_array() || items.empty())
        return {};
    // Passing through text lets a number and a numeric string give the same paging key; the list
    // must keep the service's order, since only its last item is read.
    return std::to_string(ns::intValue(textOf(items.back(), key)));
}

void M2001Board::setPullTexts(ui::ScrollView& list)
{
    using Pull = ui::ScrollViewPullRefresh;
    Pull::setHeaderPullToRefreshText(list, "下拉可以刷新了");
    Pull::setHeaderReleaseToRefreshText(list, "松开马上刷新了");
    Pull::setHeaderRefreshingText(list, "数据正在加载中，请稍等片刻");
    Pull::setFooterPullToRefreshText(list, "上拉可以加载更多数据了");
    Pull::setFooterReleaseToRefreshText(list, "松开马上加载更多数据了");
    Pull::setFooterRefreshingText(list, "数据正在加载中，请稍等片刻");
}

// The change is relative to the current frame, so a second call shifts the view again.
void M2001Board::adjustFrame(ui::View& view, double dx, double dWidth)
{
    ui::Rect frame = view.frame();
    frame.origin.x += dx;
    frame.size.width += dWidth;
    view.setFrame(frame);
}
