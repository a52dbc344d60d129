#pragma once
// The second half of the screen tour: what a logged-in user reaches. Logs
// in through the app's own login screen with the simulator's account (the
// settings the simulator writes name it), opens the registered screens that
// showed the guest the login (the games), sets a price warning on a quote
// and shows it fired, then trades with the demo account
// (the trading login, its five tabs, a position opened from the products
// tab and closed from the holdings tab), places a binary-option bet, plays
// a round of the K-line game and shares its result, votes on the dollar
// index (the three from their rows of the 我 tab), opens the share panel
// of an article, and the mail and SMS composers from the sharing client's
// icon sheet; opens the live-call page from the quote list's 开户 and the
// home grid's 喊单直播, types a booking into the 开户 tab's form and sends
// it, and at the end logs out on the 我 tab and opens 账号 (the login).
// Every screen goes through ScreenTour::shoot; a step that cannot be done
// is a skipped line saying why, and the walk goes on. Each step waits for
// what it needs (a screen, a price, a button), with generous time-outs.

#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScreenTour;
namespace ui {
class Dialog;
class View;
class ViewController;
class WebView;
}  // namespace ui

class LoggedInTour {
public:
    // Where the simulator's settings keep the accounts the tour uses.
    static constexpr const char* kAccountKey = "simulator.account";
    static constexpr const char* kTradeAccountKey = "simulator.tradeAccount";

    explicit LoggedInTour(ScreenTour& tour);

    // False only when a PNG or the index cannot be written.
    bool run(ns::ErrorOut error);

private:
    bool logIn(ns::ErrorOut error);
    // The registered screens that showed the guest the login, logged in.
    bool registeredForUsers(ns::ErrorOut error);
    bool priceWarning(ns::ErrorOut error);
    // The first quote's warning editor, from the quote list; what is
    // missing on the way, or "" once it shows.
    std::string openWarningEditor();
    bool trade(ns::ErrorOut error);
    bool openAndClosePosition(const std::string& tabsWay, ns::ErrorOut error);
    // Sends the order ticket on top (确定) and draws the server's answer.
    bool sendTicket(const std::string& screen, const std::string& wayIn, ns::ErrorOut error);
    bool binaryOption(ns::ErrorOut error);
    bool kLineGame(ns::ErrorOut error);
    // The result's 分享 to a peer: the picture uploaded and its link made.
    bool kLineGameShare(const std::string& wayIn, ns::ErrorOut error);
    // The product site's live-call page from the quote list's 开户 and the
    // home grid's 喊单直播.
    bool liveCallPages(ns::ErrorOut error);
    // Waits for the web page on top; what is wrong with it, or "".
    std::string webPageShows(const std::string& title);
    bool bookingForm(ns::ErrorOut error);
    bool logOut(ns::ErrorOut error);
    bool vote(ns::ErrorOut error);
    bool share(ns::ErrorOut error);
    // The mail and SMS composers, from the sharing client's icon sheet.
    bool shareByMailAndSms(ns::ErrorOut error);

    // Opens a screen by its row of the 我 tab, waits for it, and draws it;
    // `opened` says whether the row opened one.
    bool shootFromMeTab(const std::string& row, const std::string& screen, bool& opened, ns::ErrorOut error);
    // Taps the shown view with the text anywhere in the window (or under
    // `root`), the topmost first (a dialog over a screen); false when there
    // is none.
    bool tapInWindow(const std::vector<std::string>& texts, std::shared_ptr<ui::View> root = nullptr);
    // A shown button with the title anywhere in the window.
    bool buttonShows(const std::string& title) const;
    // Taps the named text field of the web page on top and types into it;
    // what went wrong (the field not there, not taking typing, or the page
    // not showing what was typed in it), or "".
    std::string typeIntoWebField(const std::string& name, const std::string& text);
    std::shared_ptr<ui::WebView> shownWebView() const;
    // Opens the screen of a row of the 我 tab; false when none opened.
    bool openFromMeTab(const std::string& row);
    // Taps the icon under the shown caption, anywhere in the window.
    bool tapCaption(const std::string& caption);
    // Taps the first shown button with the title on the screen on top.
    bool tapButton(const std::string& title);
    std::shared_ptr<ui::View> shownOutlet(const std::string& outlet) const;
    bool type(const std::string& outlet, const std::string& text);
    // Runs the loop until `done` holds or the load time-out passes.
    bool waitUntil(const std::function<bool()>& done, double seconds = 0);
    // The alert on top, if one shows; pressing one of its buttons by title.
    std::shared_ptr<ui::Dialog> alert() const;
    bool answerAlert(const std::vector<std::string>& titles);
    void dismissAlerts();

    ScreenTour& m_tour;
    bool m_loggedIn { false };
};
