#pragma once
// A reminder row of the home menu: time, the country's flag and the event
// text (wrapping).

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

namespace ui {
class ImageView;
class Label;
}

class MainRemindCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MainRemindCellIdentifier";
    static constexpr const char* kLayoutName = "MainRemindCell";

    MainRemindCell();
    static std::shared_ptr<MainRemindCell> loadFromLayout();

    void initCell();
    void initDict(const ns::Value& record);
    // The height of the text in the bold 14-point system font, 238 points
    // wide with word wrapping, plus 2.
    static double uiLabelHeight(const std::string& text);
    // The larger of 66 and the content's height plus 12.
    static double cellHeight(const ns::Value& record);

    const std::string& country() const { return m_country; }
    const std::string& countryImageName() const { return m_countryImageName; }
    const std::shared_ptr<ui::Label>& time() const { return m_time; }
    const std::shared_ptr<ui::Label>& content() const { return m_content; }
    const std::shared_ptr<ui::ImageView>& countryImageView() const { return m_countryImageView; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_time;
    std::shared_ptr<ui::ImageView> m_countryImageView;
    std::shared_ptr<ui::Label> m_content;
    std::string m_country;
    std::string m_countryImageName;
    std::string m_contentStr;
};
