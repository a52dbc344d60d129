#pragma once
// The bar at the bottom of a tab bar controller: one item per tab (image
// over title), the selected one tinted, on a colour or a background image.

#include "platform/uikit/Image.h"
#include "platform/uikit/TabBarItem.h"
#include "platform/uikit/View.h"

#include <functional>
#include <vector>

namespace ui {

class TabBar : public View {
public:
    explicit TabBar(Rect frame = {});

    const std::vector<TabBarItem>& items() const { return m_items; }
    void setItems(std::vector<TabBarItem> items);
    std::size_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(std::size_t index);
    const Image& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const Image& image);
    const Color& selectedImageTintColor() const { return m_tintColor; }
    void setSelectedImageTintColor(const Color& color);

    // The frame of an item, in the bar's bounds.
    Rect itemFrame(std::size_t index) const;

    // The user tapped an item.
    std::function<void(std::size_t index)> onSelect;

    void touchesEnded(const std::vector<Touch>& touches) override;
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr double kHeight = 49;

private:
    std::vector<TabBarItem> m_items;
    std::size_t m_selectedIndex { 0 };
    Image m_backgroundImage;
    Color m_tintColor { Color::fromRGB(0x007AFF) };
};

}  // namespace ui
