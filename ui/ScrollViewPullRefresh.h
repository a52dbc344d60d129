#pragma once
// Attaching pull-to-refresh strips to a scroll view (a table view in
// practice) and driving them:
//
//   ScrollViewPullRefresh::addHeaderWithTarget(*table, screen, &Screen::headerRefreshing);
//   ScrollViewPullRefresh::addFooterWithCallback(*table, [weak] { ...load more... });
//   ScrollViewPullRefresh::headerBeginRefreshing(*table);   // refresh at once
//   ...data in: ScrollViewPullRefresh::headerEndRefreshing(*table);
//
// The strips are subviews of the scroll view, which owns them; one header
// and one footer per scroll view. Every call on a scroll view without the
// strip does nothing.

#include "ui/PullRefreshFooterView.h"
#include "ui/PullRefreshHeaderView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class ScrollViewPullRefresh {
public:
    static std::shared_ptr<PullRefreshHeaderView> header(const ScrollView& scroll);
    static std::shared_ptr<PullRefreshFooterView> footer(const ScrollView& scroll);

    static void addHeaderWithCallback(ScrollView& scroll, std::function<void()> callback);
    template <typename T>
    static void addHeaderWithTarget(ScrollView& scroll, const std::shared_ptr<T>& target,
        void (T::*action)(PullRefreshBaseView&))
    {
        ensureHeader(scroll)->setBeginRefreshingTarget(target, action);
    }
    static void addFooterWithCallback(ScrollView& scroll, std::function<void()> callback);
    template <typename T>
    static void addFooterWithTarget(ScrollView& scroll, const std::shared_ptr<T>& target,
        void (T::*action)(PullRefreshBaseView&))
    {
        ensureFooter(scroll)->setBeginRefreshingTarget(target, action);
    }
    static void removeHeader(ScrollView& scroll);
    static void removeFooter(ScrollView& scroll);

    static void headerBeginRefreshing(const ScrollView& scroll);
    static void headerEndRefreshing(const ScrollView& scroll);
    static void footerBeginRefreshing(const ScrollView& scroll);
    static void footerEndRefreshing(const ScrollView& scroll);

    static bool isHeaderHidden(const ScrollView& scroll);
    static void setHeaderHidden(const ScrollView& scroll, bool hidden);
    static bool isFooterHidden(const ScrollView& scroll);
    static void setFooterHidden(const ScrollView& scroll, bool hidden);

    static std::string headerPullToRefreshText(const ScrollView& scroll);
    static void setHeaderPullToRefreshText(const ScrollView& scroll, std::string text);
    static std::string headerReleaseToRefreshText(const ScrollView& scroll);
    static void setHeaderReleaseToRefreshText(const ScrollView& scroll, std::string text);
    static std::string headerRefreshingText(const ScrollView& scroll);
    static void setHeaderRefreshingText(const ScrollView& scroll, std::string text);
    static std::string footerPullToRefreshText(const ScrollView& scroll);
    static void setFooterPullToRefreshText(const ScrollView& scroll, std::string text);
    static std::string footerReleaseToRefreshText(const ScrollView& scroll);
    static void setFooterReleaseToRefreshText(const ScrollView& scroll, std::string text);
    static std::string footerRefreshingText(const ScrollView& scroll);
    static void setFooterRefreshingText(const ScrollView& scroll, std::string text);

private:
    static std::shared_ptr<PullRefreshHeaderView> ensureHeader(ScrollView& scroll);
    static std::shared_ptr<PullRefreshFooterView> ensureFooter(ScrollView& scroll);
};

}  // namespace ui
