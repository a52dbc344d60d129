#pragma once
// The live news flash: one list of flash items, newest first, filled from
// the live-flash web server's history and kept current by the live feed
// (M1005Udp) while the screen is in use. Each live item goes on top and
// rings the alert sound. A pull reloads the history, the last row
// ("加载更多...") loads older items, a news item with an 18-character id
// opens its article, the sound button switches the alert sound, and the
// advert button shows the "ADVERT_LIVE" advert.
//
// The list holds each news id once (a live item that a history page also
// carries is not shown twice) and at most the 500 newest items. The screen
// uses the feed from its first appearance until its back button, as one of
// the feed's users, so leaving it never ends the feed for the quotes tab.
// Main thread only.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ns {
struct Notification;
}
namespace ui {
class Button;
class Control;
}

class M1005MainView : public ui::ViewController,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M1005MainView";
    static constexpr const char* kPageName = "Live";
    static constexpr const char* kAdvertKey = "ADVERT_LIVE";
    static constexpr const char* kMoreIdentifier = "M1005CellMoreIdentifier";
    static constexpr const char* kMoreText = "加载更多...";
    static constexpr std::size_t kMaxItems = 500;
    static constexpr std::size_t kArticleIdLength = 18;
    static constexpr double kMoreRowHeight = 40;

    M1005MainView();
    ~M1005MainView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void backClick();
    void songButClick();
    void initBut();
    void advertButAction();
    void appAdvertCheck();
    // The newest page of history, replacing the list.
    void newsDataLoadWithRefresh();
    void newsDataLoadWithRefreshEnd();
    // The page after `lastId` ("0": the newest page).
    void httpRequest(const std::string& lastId);
    // The signed history URL for `lastId` at `now` (epoch seconds).
    static std::string historyUrl(const std::string& lastId, long long now);
    // Epoch seconds, corrected by the stored server clock when there is one.
    static long long serverNow();
    void handleEvent(const ns::Notification& notification);

    // ---- Table
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

    const std::vector<ns::Value>& newsArray() const { return m_newsArray; }
    bool isActive() const { return m_isActive; }
    const std::vector<std::string>& selectedItemArray() const { return m_selectedItemArray; }
    const std::shared_ptr<ui::TableView>& newsTableview() const { return m_newsTableview; }
    const std::shared_ptr<ui::Button>& songBut() const { return m_songBut; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }

private:
    std::shared_ptr<M1005MainView> self();
    void historyReply(const std::string& lastId, const std::optional<std::string>& body,
        const std::optional<ns::Error>& error);
    // False when the list already holds the item's id.
    bool insertItem(const ns::Value& item, bool atTop);
    void capList();
    void tableReloadData();

    std::vector<ns::Value> m_newsArray;
    std::set<std::string> m_newsIds;
    bool m_isActive { false };
    double m_cellHeight { 0 };
    ns::Value m_advertDict;
    std::vector<std::string> m_selectedItemArray;
    std::shared_ptr<ui::TableView> m_newsTableview;
    std::shared_ptr<ui::Button> m_songBut;
    std::shared_ptr<ui::Button> m_advertBut;
};
