#pragma once
// A news row without a thumbnail: the headline in as many lines as it needs
// (16-point system font, 300 points wide) and the time under it, shown from
// its sixth character on (a shorter time shows empty). A row the user has
// read shows its headline in grey. The labels come from the layout
// "NewsCell". Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class Label;
class TableView;
}

class NewsCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_NewsCellIdentifier";
    static constexpr const char* kLayoutName = "NewsCell";

    // A reused row of the table, or a new one from the layout; a plain cell
    // when the layout cannot be loaded (logged).
    static std::shared_ptr<ui::TableViewCell> dequeueOrLoad(ui::TableView& table);

    static double uiLabelHeight(const std::string& text);
    static double cellHeight(const ns::Value& record);
    // The part of a news time a row shows: from its sixth character on.
    static std::string shownTime(const ns::Value& record);

    // Puts the layout's view in the cell's content view; false (logged)
    // when it cannot be loaded. Shared with the thumbnail row.
    static bool loadLayout(ui::TableViewCell& cell, ui::LayoutBindings& bindings, const char* layoutName);

    NewsCell();

    void initCell();
    void initData(const ns::Value& record);
    void read();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_itemTitle; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return m_itemTime; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_itemTitle;
    std::shared_ptr<ui::Label> m_itemTime;
    std::shared_ptr<ui::ImageView> m_itemSeparator;
    std::string m_dataTitle;
    std::string m_dataDate;
};
