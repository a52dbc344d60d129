#pragma once
// The pull-down strip above a scroll view's content that starts a refresh,
// with a "最后更新：" line showing when the last refresh of the application
// ended (kept in the user defaults under "PullRefreshHeaderView", shared by
// every header).

#include "ui/PullRefreshBaseView.h"

#include "platform/foundation/Date.h"

#include <optional>

namespace ui {

class PullRefreshHeaderView : public PullRefreshBaseView {
public:
    static std::shared_ptr<PullRefreshHeaderView> header();

    const std::optional<ns::Date>& lastUpdateTime() const { return m_lastUpdateTime; }
    // Stores the date in the user defaults and shows it.
    void setLastUpdateTime(const ns::Date& date);
    // Created on first use, from the stored date.
    std::shared_ptr<Label> lastUpdateTimeLabel();
    // "今天 HH:mm" today, "MM-dd HH:mm" this year, else "yyyy-MM-dd HH:mm".
    static std::string formatLastUpdate(const ns::Date& date, const ns::Date& now);

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void scrollViewContentOffsetDidChange(ScrollView&) override;
    void scrollViewDidEndDragging(ScrollView&) override;

    static constexpr const char* kLastUpdateKey = "PullRefreshHeaderView";

protected:
    void setState(int state) override;

private:
    PullRefreshHeaderView();
    void updateTimeLabel();
    void adjustStateWithContentOffset();

    std::optional<ns::Date> m_lastUpdateTime;
    std::weak_ptr<Label> m_lastUpdateTimeLabel;
};

}  // namespace ui
