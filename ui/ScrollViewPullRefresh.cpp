/*
 * Finds, creates and drives the pull-to-refresh strips of a scroll view without keeping any state
 * of its own. Each call searches the scroll view's subviews for a strip of the wanted type, so the
 * subview list is the only record of what is attached. The add calls create a missing strip first;
 * the other calls act on what the search finds and otherwise do nothing or return a neutral value.
 * Texts and hidden state therefore have to be set after the strip has been added.
 */
#include "ui/ScrollViewPullRefresh.h"

namespace ui {

namespace {

// Returns the first subview whose dynamic type is T or derives from it, or null. The result shares
// ownership, so a strip stays alive while a caller works on it, even if that work takes it out of
// the scroll view.
template <typename T>
std::shared_ptr<T> attached(const ScrollView& scroll)
{
    for (auto& view : scroll.subviews())
        if (auto strip = std::dynamic_pointer_cast<T>(view))
            return strip;
    return nullptr;
}

// Runs f once, or not at all when the strip is null; the calls below get their "no strip, no
// effect" rule from here.
template <typename T, typename F>
void with(const std::shared_ptr<T>& strip, F f)
{
    if (strip)
        f(*strip);
}

// A missing strip reads as an empty string, which a caller cannot tell from a strip whose text is
// empty.
template <typename T, typename F>
std::string text(const std::shared_ptr<T>& strip, F f)
{
    return strip ? f(*strip) : std::string();
}

}  // namespace

std::shared_ptr<PullRefreshHeaderView> ScrollViewPullRefresh::header(const ScrollView& scroll)
{
    return attached<PullRefreshHeaderView>(scroll);
}

std::shared_ptr<PullRefreshFooterView> ScrollViewPullRefresh::footer(const ScrollView& scroll)
{
    return attached<PullRefreshFooterView>(scroll);
}

// Reuses an attached header, so adding twice replaces the callback on the same strip instead of
// stacking a second one.
std::shared_ptr<PullRefreshHeaderView> ScrollViewPullRefresh::ensureHeader(ScrollView& scroll)
{
    auto strip = header(scroll);
    if (!strip) {
        strip = PullRefreshHeaderView::header();
        scroll.addSubview(strip);
    }
    return strip;
}

std::shared_ptr<PullRefreshFooterView> ScrollViewPullRefresh::ensureFooter(ScrollView& scroll)
{
    auto strip = footer(scroll);
    if (!strip) {
        strip = PullRefreshFooterView::footer();
        scroll.addSubview(strip);
    }
    return strip;
}

void ScrollViewPullRefresh::addHeaderWithCallback(ScrollView& scroll, std::function<void()> callback)
{
    ensureHeader(scroll)->setBeginRefreshingCallback(std::move(callback));
}

void ScrollViewPullRefresh::addFooterWithCallback(ScrollView& scroll, std::function<void()> callback)
{
    ensureFooter(scroll)->setBeginRefreshingCallback(std::move(callback));
}

// The search has finished before the strip leaves the subview list, so the list is not changed
// while it is walked. A header added later is a new object and does not carry over texts or hidden
// state set on this one.
void ScrollViewPullRefresh::removeHeader(ScrollView& scroll)
{
    with(header(scroll), [](View& v) { v.removeFromSuperview(); });
}

void ScrollViewPullRefresh::removeFooter(ScrollView& scroll)
{
    with(footer(scroll), [](View& v) { v.removeFromSuperview(); });
}

void ScrollViewPullRefresh::headerBeginRefreshing(const ScrollView& scroll)
{
    with(header(scroll), [](PullRefreshBaseView& v) { v.beginRefreshing(); });
}

void ScrollViewPullRefresh::headerEndRefreshing(const ScrollView& scroll)
{
    with(header(scroll), [](PullRefreshBaseView& v) { v.endRefreshing(); });
}

void ScrollViewPullRefresh::footerBeginRefreshing(const ScrollView& scroll)
{
    with(footer(scroll), [](PullRefreshBaseView& v) { v.beginRefreshing(); });
}

void ScrollViewPullRefresh::footerEndRefreshing(const ScrollView& scroll)
{
    with(footer(scroll), [](PullRefreshBaseView& v) { v.endRefreshing(); });
}

// False also when there is no header, so a false result does not prove that one is visible.
bool ScrollViewPullRefresh::isHeaderHidden(const ScrollView& scroll)
{
    auto strip = header(scroll);
    return strip && strip->isHidden();
}

void ScrollViewPullRefresh::setHeaderHidden(const ScrollView& scroll, bool hidden)
{
    with(header(scroll), [hidden](View& v) { v.setHidden(hidden); });
}

bool ScrollViewPullRefresh::isFooterHidden(const ScrollView& scroll)
{
    auto strip = footer(scroll);
    return strip && strip->isHidden();
}

void ScrollViewPullRefresh::setFooterHidden(const ScrollView& scroll, bool hidden)
{
    with(footer(scroll), [hidden](View& v) { v.setHidden(hidden); });
}

// Defines one getter and setter pair. The strip argument is the name of the finder to call, header
// or footer. The setter's lambda may move out of value because with() runs it at most once and
// before the setter returns; without a strip the text is dropped.
#define PULL_REFRESH_TEXT(Getter, Setter, strip, Property, SetProperty)                                  \
    std::string ScrollViewPullRefresh::Getter(const ScrollView& scroll)                                   \
    {                                                                                                     \
        return text(strip(scroll), [](PullRefreshBaseView& v) { return v.Property(); });                 \
    }                                                                                                     \
    void ScrollViewPullRefresh::Setter(const ScrollView& scroll, std::string value)                       \
    {                                                                                                     \
        with(strip(scroll), [&](PullRefreshBaseView& v) { v.SetProperty(std::move(value)); });           \
    }

PULL_REFRESH_TEXT(headerPullToRefreshText, setHeaderPullToRefreshText, header, pullToRefreshText, setPullToRefreshText)
PULL_REFRESH_TEXT(headerReleaseToRefreshText, setHeaderReleaseToRefreshText, header, releaseToRefreshText,
    setReleaseToRefreshText)
PULL_REFRESH_TEXT(headerRefreshingText, setHeaderRefreshingText, header, refreshingText, setRefreshingText)
PULL_REFRESH_TEXT(footerPullToRefreshText, setFooterPullToRefreshText, footer, pullToRefreshText, setPullToRefreshText)
PULL_REFRESH_TEXT(footerReleaseToRefreshText, setFooterReleaseToRefreshText, footer, releaseToRefreshText,
    setReleaseToRefreshText)
PULL_REFRESH_TEXT(footerRefreshingText, setFooterRefreshingText, footer, refreshingText, setRefreshingText)

#undef PULL_REFRESH_TEXT

}  // namespace ui
