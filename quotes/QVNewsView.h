#pragma once
// The news screen: a bar of news columns (the order the user saved in the
// column chooser, else the fixed fifteen with the favourites last) over the
// selected column's items. A tap on a column or a swipe of the list picks
// a column; pulling the list down refreshes it; the trailing "加载更多..."
// row appends the page after the last item; an item opens in the article
// screen, presented, and turns grey for the rest of this visit. The
// favourites column ("收藏") lists the favourites kept in the database.
// Main thread only.

#include "AFLib/AFNewsDataDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>
#include <set>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class SwipeGestureRecognizer;
}
class QVNewsViewDetail;
class SVWaitingView;

class QVNewsView : public AppViewController,
                   public AFNewsDataDelegate,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVNewsView_iPhone";
    static constexpr const char* kFavouritesColumn = "NEWS_SHOU_CANG";
    static constexpr const char* kLoadMoreText = "加载更多...";
    static constexpr double kColumnWidth = 64;
    static constexpr double kColumnHeight = 40;
    static constexpr double kLoadMoreHeight = 50;

    QVNewsView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void newsLoadWithNewsIndex(int index);
    void newsItemDateLoad(const std::string& column, int loadType, const std::string& lastId);
    void newsItemDateLoadWithRefresh();
    void newsItemDateLoadMoreWithLastId(const std::string& lastId);
    void collectionRefresh();
    void handleSwipe(unsigned direction);
    void advertCheck();
    void showChooseItemsTableView();
    void backToMainMenu();

    // AFNewsDataDelegate
    void newsDataLoadEnd(const std::optional<ns::Error>& error) override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- State, for tests
    const ns::Value& columnArray() const { return m_columnArray; }
    int newsColumnIndex() const { return m_newsColumnIndex; }
    const std::string& newsColumn() const { return m_newsColumn; }
    const ns::Value& newsListArray() const { return m_newsListArray; }
    bool isRead(const std::string& newsId) const { return m_selectedItems.contains(newsId); }
    const std::shared_ptr<QVNewsViewDetail>& newsViewDetail() const { return m_newsViewDetail; }
    const std::shared_ptr<SVWaitingView>& svWaitingView() const { return m_svWaitingView; }
    const std::shared_ptr<ui::TableView>& newsListTableView() const { return m_newsListTableView; }
    const std::shared_ptr<ui::ScrollView>& typeScrollView() const { return m_typeScrollView; }
    const std::shared_ptr<ui::Label>& newsNameLab() const { return m_newsNameLab; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }
    const std::shared_ptr<ui::ImageView>& selectTitleImageView() const { return m_selectTitleImageView; }

private:
    void initView();
    void setNewsColumnView();
    void setNewsTypeButtonPointer();
    void setNewsColumnName();
    bool isFavouritesColumn() const { return m_newsColumn == kFavouritesColumn; }
    int itemCount() const;
    const ns::Value* itemAt(int row) const;
    static bool showsThumbnail(const ns::Value& item);

    ns::Value m_columnArray = ns::Value::array();
    int m_newsColumnIndex { 0 };
    std::string m_newsColumn;
    double m_xOffset { 10 };
    ns::Value m_newsListArray = ns::Value::array();
    std::set<std::string> m_selectedItems;
    bool m_isNeedLoadMore { false };
    ns::Value m_advertDict;
    std::shared_ptr<QVNewsViewDetail> m_newsViewDetail;
    std::shared_ptr<SVWaitingView> m_svWaitingView;
    std::shared_ptr<ui::ImageView> m_selectTitleImageView;

    std::shared_ptr<ui::ScrollView> m_typeScrollView;
    std::shared_ptr<ui::TableView> m_newsListTableView;
    std::shared_ptr<ui::Label> m_newsNameLab;
    std::shared_ptr<ui::Button> m_advertBut;
};
