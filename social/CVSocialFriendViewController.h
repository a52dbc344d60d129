#pragma once
// The friend picker: the user's friends on the current platform grouped by
// the first letter of their pinyin, the recently mentioned on top, an index
// down the side, a search field and a refresh button. A pick hands "@" and
// the friend's link name to the delegate, records the friend as recently
// mentioned and goes back. Main thread only.

#include "platform/uikit/TableView.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSGridViewItemClickedDelegate.h"
#include "social/CVSShareScreenHost.h"
#include "social/CVSocialFriendSections.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVMaskView;

class CVSocialFriendViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::TextFieldDelegate {
public:
    explicit CVSocialFriendViewController(std::shared_ptr<CVSShareScreenHost> host);

    void setCvsDelegate(std::weak_ptr<CVSGridViewItemClickedDelegate> delegate) { m_cvsDelegate = std::move(delegate); }

    void viewDidLoad() override;
    // Lays the list out as after a turn, then fills it.
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
    // The search bar across the top, the list under it.
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;

    // Fetches the list again from the sharing service.
    void refreshFriends();
    // Rebuilds the sections from the stored list.
    void filterFriendArray();
    void searchFriends(const std::string& text);
    void close();

    const std::optional<CVSocialFriendSections>& sections() const { return m_sections; }
    bool isSearch() const { return m_isSearch; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }
    const std::shared_ptr<ui::TextField>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<CVMaskView>& hudView() const { return m_hudView; }
    // The index down the side, one label per title.
    const std::shared_ptr<ui::View>& indexView() const { return m_indexView; }

    int numberOfSections(ui::TableView&) override;
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::string titleForHeader(ui::TableView&, int section) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 44.0; }
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    bool textFieldShouldReturn(ui::TextField&) override;

private:
    void reload();
    void buildIndex();
    std::string platformName() const { return m_host->currentSnsPlatformName(); }

    std::shared_ptr<CVSShareScreenHost> m_host;
    std::weak_ptr<CVSGridViewItemClickedDelegate> m_cvsDelegate;
    std::optional<CVSocialFriendSections> m_sections;
    std::vector<CVSocialFriendSections::Friend> m_searchFriendArray;
    bool m_isSearch { false };
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::TextField> m_searchBar;
    // The bar holding the search field.
    std::shared_ptr<ui::View> m_searchBarView;
    std::shared_ptr<CVMaskView> m_hudView;
    std::shared_ptr<ui::View> m_indexView;
};
