#pragma once
// One fired price warning: its title, the condition text (wrapping over as
// many lines as the row allows) and the quote time.

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

class M1004messageCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "messageCell";
    static constexpr const char* kLayoutName = "M1004messageCell";

    // A new cell from the layout, after initCell; null when it cannot be loaded (logged).
    static std::shared_ptr<M1004messageCell> loadFromLayout();

    M1004messageCell();
    void initCell();
    // `time`: epoch seconds as text (non-numeric reads as 0), shown in the device's zone.
    void setTitle(const std::string& title, const std::string& content, const std::string& time);

    const std::shared_ptr<ui::Label>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return m_timeLabel; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_titleLabel, m_contentLabel, m_timeLabel;
};
