#pragma once
// The bar at the top of a navigation controller: the top screen's title in
// the middle and, below the root, a back button titled after the screen
// underneath.

#include "platform/uikit/View.h"

#include <functional>
#include <optional>
#include <string>

namespace ui {

class Button;
class Label;

class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {});

    void setTitle(const std::string& title);
    // No back button when empty.
    void setBackTitle(std::optional<std::string> title);
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<Button>& backButton() const { return m_backButton; }
    const Color& barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const Color& color) { setBackgroundColor(color); }

    // The back button was tapped.
    std::function<void()> onBack;

    void layoutSubviews() override;
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr double kHeight = 44;

private:
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Button> m_backButton;
};

}  // namespace ui
