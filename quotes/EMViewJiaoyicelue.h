#pragma once
// The trading-strategy articles of the product content server: a bar with
// one button per category (centred when there are fewer than five) and a
// marker under the selected one, and the selected category's articles
// below. A tap on a category moves the marker and loads its articles; a
// pull reloads the categories and starts again at the first. A tap on an
// article opens its page. Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class ScrollView;
}

class EMViewJiaoyicelue : public AppViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "EMViewJiaoyicelue_iPhone";
    static constexpr int kFirstTag = 900;
    static constexpr double kButtonWidth = 72;
    static constexpr double kRowHeight = 66;

    EMViewJiaoyicelue();

    void viewDidLoad() override;

    // Categories, then the selected category's articles.
    void initNewsKindParser();
    void setNewsTypeView();
    void setNewsTypeButtonPointer();
    void typeButAction(const ui::Button& sender);
    void initNewsParse();
    // The expert-booking page.
    void zhuanjiayuyue();
    void backbutton();
    static std::string categoryListUrl();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

    const std::vector<ns::Value>& kindArray() const { return m_kindArray; }
    const std::vector<ns::Value>& ggArray() const { return m_ggArray; }
    int selectIndex() const { return m_selectIndex; }
    double xOffset() const { return m_xOffset; }
    const std::shared_ptr<ui::ScrollView>& typescrollview() const { return m_typescrollview; }
    const std::shared_ptr<ui::TableView>& newstableview() const { return m_newstableview; }
    const std::shared_ptr<ui::ImageView>& selectTitleUIImageView() const { return m_selectTitleUIImageView; }

private:
    std::vector<ns::Value> m_kindArray;
    std::vector<ns::Value> m_ggArray;
    int m_selectIndex { 0 };
    double m_xOffset { 0 };
    std::uint64_t m_articleLoad { 0 };  // the latest article request
    std::shared_ptr<ui::ImageView> m_selectTitleUIImageView;
    std::shared_ptr<ui::ScrollView> m_typescrollview;
    std::shared_ptr<ui::TableView> m_newstableview;
};
