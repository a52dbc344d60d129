#pragma once
// The bar at the top of a navigation controller: the top screen's title in
// the middle, below the root a back button titled after the screen
// underneath, and the top screen's own bar buttons (a left one in the back
// button's place).

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {

class BarButtonItem;
class Button;
class Label;

class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});

    void setTitle(const std::string& title);
    // No back button when empty.
    void setBackTitle(std::optional<std::string> title);
    // No button on that side when null.
    void setLeftItem(std::shared_ptr<BarButtonItem> item);
    void setRightItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<Button>& backButton() const { return m_backButton; }
    // The buttons of the left and right items (hidden without an item).
    const std::shared_ptr<Button>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<Button>& rightButton() const { return m_rightButton; }
    const Color& barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& color) { setBackgroundColor(color); }
    // Translucent by default, as on the platform.
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent) { m_translucent = translucent; }
    // Drawn over the tint, stretched to the bar; none by default.
    const Image& backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const Image& image);

    // The back button was tapped.
    std::function<void()> onBack;

    void layoutSubviews() override;
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr double kHeight = 44;

private:
    void showItem(const std::shared_ptr<Button>& button, std::shared_ptr<BarButtonItem>& held,
        std::shared_ptr<BarButtonItem> item);
    double buttonWidth(const std::shared_ptr<Button>& button, double limit) const;

    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Button> m_backButton;
    std::shared_ptr<Button> m_leftButton;
    std::shared_ptr<Button> m_rightButton;
    std::shared_ptr<BarButtonItem> m_leftItem;
    std::shared_ptr<BarButtonItem> m_rightItem;
    std::optional<std::string> m_backTitle;
    Image m_backgroundImage;
    bool m_translucent { true };
};

}  // namespace ui
