/*
 * Keeps a strip just above the content and turns a downward pull into a refresh, showing when the
 * last one ended. Offset changes and the end of a drag go through adjustStateWithContentOffset,
 * which picks the state; setState lets the base class switch first, then turns the arrow and opens
 * or closes the top inset. Going from Refreshing to Normal stamps the time, which is kept in the
 * user defaults and read back when the time label is first built.
 */
#include "ui/PullRefreshHeaderView.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Label.h"
#include "ui/RotatingImageView.h"
#include "ui/ScrollViewExtension.h"

#include <bit>
#include <cstring>
#include <numbers>

namespace ui {

namespace {

// A stored date reads back as seconds (from the file) or as the tagged date
// value it was written as (before the store was reloaded).
std::optional<ns::Date> storedDate(const ns::Value& value)
{
    if (value.is_number())
        return ns::Date(value.get<double>());
    // The size check guarantees the eight bytes of a double. A missing key or a value of another
    // kind ends in nullopt.
    if (value.is_binary() && value.get_binary().has_subtype()
        && value.get_binary().subtype() == ns::PropertyList::kDateSubtype && value.get_binary().size() == 8) {
        std::uint64_t bits = 0;
        // The first byte is the most significant: seven further shifts carry it to the top eight
        // bits.
        for (auto byte : value.get_binary())
            bits = (bits << 8) | byte;
        return ns::Date(std::bit_cast<double>(bits));
    }
    return std::nullopt;
}

}  // namespace

PullRefreshHeaderView::PullRefreshHeaderView()
    : PullRefreshBaseView({})
{
}

std::shared_ptr<PullRefreshHeaderView> PullRefreshHeaderView::header()
{
    auto header = std::shared_ptr<PullRefreshHeaderView>(new PullRefreshHeaderView);
    header->setPullToRefreshText("下拉可以刷新");
    header->setReleaseToRefreshText("松开立即刷新");
    header->setRefreshingText("Ferro正在帮你刷新...");
    return header;
}

std::shared_ptr<Label> PullRefreshHeaderView::lastUpdateTimeLabel()
{
    if (auto label = m_lastUpdateTimeLabel.lock())
        return label;
    auto label = std::make_shared<Label>();
    label->setAutoresizingMask(FlexibleWidth);
    label->setFont(Font::boldSystemFont(12));
    // Asking for the status label creates it if need be, so both lines share one colour.
    label->setTextColor(statusLabel()->textColor());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    addSubview(label);
    // Must be set before the stored date is applied: setLastUpdateTime comes back here through
    // updateTimeLabel, and without the handle it would build label after label without end.
    m_lastUpdateTimeLabel = label;
    if (auto stored = storedDate(ns::UserDefaults::standard().objectForKey(kLastUpdateKey)))
        setLastUpdateTime(*stored);
    return label;
}

void PullRefreshHeaderView::setLastUpdateTime(const ns::Date& date)
{
    // Set first, because updateTimeLabel takes the date from this member.
    m_lastUpdateTime = date;
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(ns::PropertyList::date(date.timeIntervalSince1970()), kLastUpdateKey);
    defaults.synchronize();
    updateTimeLabel();
}

std::string PullRefreshHeaderView::formatLastUpdate(const ns::Date& date, const ns::Date& now)
{
    auto when = date.components();
    auto today = now.components();
    const char* pattern = "yyyy-MM-dd HH:mm";
    // Calendar days count, not elapsed hours: 23:59 seen two minutes later is no longer today and
    // shows month and day. Across New Year the same gap brings in the year as well.
    if (when.year == today.year && when.month == today.month && when.day == today.day)
        pattern = "今天 HH:mm";
    else if (when.year == today.year)
        pattern = "MM-dd HH:mm";
    return ns::DateFormatter::format(date, pattern);
}

void PullRefreshHeaderView::updateTimeLabel()
{
    // Before a first refresh there is no date, and the label stays without text.
    if (!m_lastUpdateTime)
        return;
    lastUpdateTimeLabel()->setText("最后更新：" + formatLastUpdate(*m_lastUpdateTime, ns::Date::now()));
}

void PullRefreshHeaderView::layoutSubviews()
{
    PullRefreshBaseView::layoutSubviews();
    double w = frame().width();
    double h = frame().height();
    // Status above, time below, 32 points each in a strip of 64. The first layout also builds the
    // time label and so loads the stored date.
    statusLabel()->setFrame({ 0, 0, w, h / 2 });
    lastUpdateTimeLabel()->setFrame({ 0, h / 2, w, h / 2 });
}

void PullRefreshHeaderView::willMoveToSuperview(View* newSuperview)
{
    PullRefreshBaseView::willMoveToSuperview(newSuperview);
    // The base call keeps the old y, so the strip is lifted here by its own height: at y = -64 it
    // ends where the content begins.
    setFrame({ frame().origin.x, -frame().height(), frame().width(), frame().height() });
}

void PullRefreshHeaderView::scrollViewContentOffsetDidChange(ScrollView&)
{
    if (followsScrolling() && state() != Refreshing)
        adjustStateWithContentOffset();
}

void PullRefreshHeaderView::scrollViewDidEndDragging(ScrollView& scroll)
{
    // A release need not move the offset, so the check runs once more when the drag ends.
    scrollViewContentOffsetDidChange(scroll);
}

void PullRefreshHeaderView::adjustStateWithContentOffset()
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    double offset = scroll->contentOffset().y;
    // At rest under a top inset of 64 the offset is -64, and pulling down makes it smaller. The
    // limit is then -128: -130 arms the strip, going back to -128 disarms it, and letting go while
    // armed starts the refresh.
    double threshold = -m_scrollViewOriginalInset.top;
    if (offset >= threshold)
        return;
    if (scroll->isDragging()) {
        double limit = threshold - frame().height();
        if (state() == Normal && offset < limit)
            setState(Pulling);
        else if (state() == Pulling && offset >= limit)
            setState(Normal);
    } else if (state() == Pulling) {
        setState(Refreshing);
    }
}

void PullRefreshHeaderView::setState(int newState)
{
    // The base call overwrites the state, so the old one is kept to tell a finished refresh from
    // an abandoned pull.
    int old = state();
    PullRefreshBaseView::setState(newState);
    if (old == newState)
        return;
    auto arrow = arrowImage();
    auto scroll = scrollView();
    // Read after the base call, which renews the saved inset unless a refresh was running.
    double savedTop = m_scrollViewOriginalInset.top;
    switch (newState) {
    case Pulling:
        animate(kShortAnimation, [arrow] { arrow->setRotation(std::numbers::pi); });
        break;
    case Normal:
        if (old != Refreshing) {
            animate(kShortAnimation, [arrow] { arrow->setRotation(0); });
            break;
        }
        arrow->setRotation(0);
        // An abandoned pull has left the switch by now, so the time moves on only when a refresh
        // ends.
        setLastUpdateTime(ns::Date::now());
        animate(kLongAnimation, [scroll, savedTop] {
            if (!scroll)
                return;
            ScrollViewExtension::setContentInsetTop(*scroll, savedTop);
            // The content slides back under the strip unless a finger holds it.
            if (!scroll->isDragging() && scroll->contentOffset().y < -savedTop)
                ScrollViewExtension::setContentOffsetY(*scroll, -savedTop);
        });
        break;
    case Refreshing: {
        double height = frame().height();
        animate(kShortAnimation, [scroll, savedTop, height] {
            if (!scroll)
                return;
            // Inset and offset move together so the strip shows in full, even when beginRefreshing
            // was called with no pull. With a saved top of 64 the inset becomes 128 and the offset
            // -128.
            ScrollViewExtension::setContentInsetTop(*scroll, savedTop + height);
            ScrollViewExtension::setContentOffsetY(*scroll, -(savedTop + height));
        });
        break;
    }
    default:
        break;
    }
}

}  // namespace ui
