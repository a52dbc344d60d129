#pragma once
// An 80-point news row with a thumbnail: the headline in at most two lines,
// the time from its sixth character on, and the image at FirstColImage
// (the placeholder "news_default" until it comes, and for a record without
// one). A read row shows its headline in grey. The labels come from the
// layout "NewsCellWithImage". Main thread only.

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

class NewsCellWithImage : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_NewsImageCellIdentifier";
    static constexpr const char* kLayoutName = "NewsCellWithImage";

    static std::shared_ptr<ui::TableViewCell> dequeueOrLoad(ui::TableView& table);
    static double cellHeight() { return 80; }

    NewsCellWithImage();

    void initCell();
    void initData(const ns::Value& record);
    void read();

    const std::shared_ptr<ui::Label>& titleLabel() const { return m_itemTitle; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return m_itemImage; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_itemTitle;
    std::shared_ptr<ui::Label> m_itemTime;
    std::shared_ptr<ui::ImageView> m_itemImage;
    std::shared_ptr<ui::ImageView> m_itemSeparator;
    std::string m_dataImageUrl;
};
