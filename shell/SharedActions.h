#pragma once
// The advert and article actions that many screens share: an advert button
// hands its record to veVazuzoAdvertShow, the quote list's live-flash
// banner hands its news record to kuaiXunHandle. The start-up makes the one
// instance (manager()) over the app's navigation controller, so the actions
// work from the first screen on. The pages come from factories, so the
// screens that build them plug in without this class knowing them.
// Main thread only.

#include "platform/foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

class SharedActions {
public:
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    static constexpr const char* kColumnLiveFlash = "NEWS_KUAI_XUN";
    static constexpr const char* kColumnRemotePush = "NEWS_REMOTE_PUSH";

    // The instance the start-up installed; null before (and in tests that
    // install none).
    static std::shared_ptr<SharedActions> manager();
    static void setManager(std::shared_ptr<SharedActions> actions);

    // `makeAdvertPage` makes the advert page (an AdvertPage), once;
    // `makeArticlePage` makes a news article screen (a NewsArticlePage) per
    // article.
    SharedActions(std::weak_ptr<ui::NavigationController> navigation, ScreenFactory makeAdvertPage,
        ScreenFactory makeArticlePage);

    // Pushes the advert page showing the record; a null record does nothing.
    void veVazuzoAdvertShow(const ns::Value& record);
    void veVazuzoAdvertChange() { }
    // Presents a new article screen for a live-flash item.
    void kuaiXunHandle(const ns::Value& record);
    // Presents a new article screen for a pushed article.
    void apnsHandle(const ns::Value& record);

    // The advert page, once made.
    const std::shared_ptr<ui::ViewController>& advertPage() const { return m_advertPage; }

private:
    void presentArticle(const char* column, const ns::Value& record);

    std::weak_ptr<ui::NavigationController> m_navigation;
    ScreenFactory m_makeAdvertPage;
    ScreenFactory m_makeArticlePage;
    std::shared_ptr<ui::ViewController> m_advertPage;
};
