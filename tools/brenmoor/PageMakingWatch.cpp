/*
 * Runs a repeating timer that, at each firing, works out how late it came and whether a web view
 * of the key window has content but is still loading. reset() begins a new count, and summary()
 * joins the numbers with what the shown web views hold at that moment. Everything shares the same
 * plain counters, without a lock.
 */
#include "PageMakingWatch.h"

#include "ScreenTour.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kQuotedText = 12;  // characters of the page's text the summary quotes

std::vector<std::shared_ptr<ui::WebView>> webViews()
{
    auto window = ui::Application::shared().keyWindow();
    if (!window)
        return {};
    return ui::testing::findAllOfClass<ui::WebView>(window);
}

double now() { return ns::Clock::current().monotonic(); }

std::string oneLine(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

PageMakingWatch::PageMakingWatch()
{
    reset();
    m_timer = ns::Timer::scheduled(kProbe, true, [this](ns::Timer&) {
        double t = now();
        // The due time is set anew from each actual firing, so one delay is not carried into the
        // next. Due at 10.0 s and fired at 10.4 s gives 0.4, with the next due at 10.5.
        m_mostLate = std::max(m_mostLate, t - m_due);
        m_due = t + kProbe;
        if (aPageIsBeingMade())
            ++m_turnsWhileMaking;
    });
}

PageMakingWatch::~PageMakingWatch()
{
    // The callback holds a bare this, so the timer must stop before the object goes.
    if (m_timer)
        m_timer->invalidate();
}

void PageMakingWatch::reset()
{
    // The running timer is not restarted, so its next firing may come before this due time; a
    // negative lateness then loses to the 0 in m_mostLate.
    m_due = now() + kProbe;
    m_turnsWhileMaking = 0;
    m_mostLate = 0;
}

std::string PageMakingWatch::summary() const
{
    if (m_turnsWhileMaking == 0)
        return {};
    return ns::format("a web page was made while the main loop's %.1f s timer fired %d time%@, at most %.2f s late; "
                      "it shows %@",
        kProbe, m_turnsWhileMaking, m_turnsWhileMaking == 1 ? "" : "s", m_mostLate, whatWebViewsShow());
}

bool PageMakingWatch::aPageIsBeingMade()
{
    auto views = webViews();
    return std::any_of(
        views.begin(), views.end(), [](const auto& view) { return view->isLoading() && !view->content().empty(); });
}

std::string PageMakingWatch::whatWebViewsShow()
{
    std::vector<std::string> shown;
    for (const auto& view : webViews()) {
        if (!ScreenTour::isShown(*view))
            continue;
        if (view->loadFailed())
            shown.push_back("the failure message \"" + view->failureMessage() + "\"");
        else if (view->page())
            shown.push_back("the page \"" + oneLine(ns::clipped(view->pageText(), kQuotedText)) + "\"");
        else
            shown.push_back(view->isLoading() ? "a page still being made" : "nothing");
    }
    return shown.empty() ? "no web view" : ns::join(shown, ", ");
}
