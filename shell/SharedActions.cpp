/*
 * Opens advert and article pages on the app's navigation controller for screens that hold just a
 * record. Adverts share one page that is made on first use and then reused, while each article
 * gets a new page that is presented over the stack. The navigation controller is held weakly, so
 * once it is gone the actions do nothing.
 */
#include "shell/SharedActions.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/NavigationController.h"
#include "shell/AdvertPage.h"
#include "shell/NewsArticlePage.h"

#include <algorithm>

namespace {

std::shared_ptr<SharedActions> s_manager;

}  // namespace

std::shared_ptr<SharedActions> SharedActions::manager() { return s_manager; }

void SharedActions::setManager(std::shared_ptr<SharedActions> actions) { s_manager = std::move(actions); }

SharedActions::SharedActions(
    std::weak_ptr<ui::NavigationController> navigation, ScreenFactory makeAdvertPage, ScreenFactory makeArticlePage)
    : m_navigation(std::move(navigation))
    , m_makeAdvertPage(std::move(makeAdvertPage))
    , m_makeArticlePage(std::move(makeArticlePage))
{
}

void SharedActions::veVazuzoAdvertShow(const ns::Value& record)
{
    ns::requireMainThread();
    if (!m_advertPage && m_makeAdvertPage)
        m_advertPage = m_makeAdvertPage();
    auto navigation = m_navigation.lock();
    if (!m_advertPage || !navigation || !record.is_object())
        return;
    // The record goes in before the page is pushed or returned to, so the page has it by the time
    // it comes forward. A screen of another type is still shown, but without the record.
    if (auto* page = dynamic_cast<AdvertPage*>(m_advertPage.get()))
        page->initDataWithData(record, AdvertPage::kFromAdvertButton);
    const auto& stack = navigation->viewControllers();
    // One page for every advert: when it is already open, go back to it
    // rather than pushing it twice.
    if (std::find(stack.begin(), stack.end(), m_advertPage) != stack.end()) {
        // When the page is already on top, handing it the new record was all that was needed.
        if (navigation->topViewController() != m_advertPage)
            navigation->popToViewController(*m_advertPage, true);
        return;
    }
    navigation->pushViewController(m_advertPage, true);
}

void SharedActions::kuaiXunHandle(const ns::Value& record) { presentArticle(kColumnLiveFlash, record); }

void SharedActions::apnsHandle(const ns::Value& record) { presentArticle(kColumnRemotePush, record); }

void SharedActions::presentArticle(const char* column, const ns::Value& record)
{
    auto navigation = m_navigation.lock();
    if (!navigation || !m_makeArticlePage)
        return;
    // Live-flash and pushed articles share this path and differ in the column name passed on.
    auto article = m_makeArticlePage();
    if (!article)
        return;
    if (auto* page = dynamic_cast<NewsArticlePage*>(article.get())) {
        page->isRemoteNotification();
        page->initDataWithNewsColumn(column, record);
    }
    navigation->presentViewController(article, true);
}
