#pragma once
// A top news row of the home menu: thumbnail, headline (wrapping) and the
// publication time without its year (the text from its sixth character).

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}

class MainTopNewsCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MainTopNewsCellIdentifier";
    static constexpr const char* kLayoutName = "MainTopNewsCell";

    MainTopNewsCell();
    // Null when the layout cannot be read.
    static std::shared_ptr<MainTopNewsCell> loadFromLayout();

    void initCell();
    void initDict(const ns::Value& record);
    // "pub_date" from index 5 on; "" for a shorter text.
    static std::string shownTime(const std::string& pubDate);

    const std::shared_ptr<ui::Label>& newsTitle() const { return m_newsTitle; }
    const std::shared_ptr<ui::Label>& newsTime() const { return m_newsTime; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_newsImageView;
    std::shared_ptr<ui::Label> m_newsTitle;
    std::shared_ptr<ui::Label> m_newsTime;
};
