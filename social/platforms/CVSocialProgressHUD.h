#pragma once
// The sharing client's busy overlay: covers its host view, draws a black
// rounded panel in the middle with a spinner, a one-line title and a
// multi-line detail text, and fades (or fades and zooms) in and out. While
// it shows it takes every key of the window and sends none beneath (a
// KeyOverlay without cancel or default). Main thread only; a task given to
// showWhileExecuting runs on a thread of its own and hands its end back to
// the main thread.

#include "social/platforms/CVSocialProgressHUDDelegate.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/KeyOverlay.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Label;
}

class CVSocialProgressHUD : public ui::KeyOverlay {
public:
    static constexpr double kPadding = 4.0;
    static constexpr double kCornerRadius = 10.0;
    static constexpr double kAnimationDuration = 0.3;

    explicit CVSocialProgressHUD(const ui::Rect& frame);
    // Over the view's bounds (zero without a view); the caller adds it.
    static std::shared_ptr<CVSocialProgressHUD> initWithView(const ui::View* view);
    static std::shared_ptr<CVSocialProgressHUD> initWithWindow(const ui::View* window) { return initWithView(window); }

    void show(bool animated);
    void hide(bool animated);
    // Runs the task on a thread of its own, showing the overlay meanwhile.
    void showWhileExecuting(std::function<void()> task, bool animated);

    // Writes to the title label only.
    void setLabelText(const std::string& text);

    // 0: spinning activity indicator.
    int mode { 0 };
    // 0 fade; 1 fade, zoom from 1.5 in and to 0.5 out; 2 the reverse.
    int animationType { 0 };
    std::shared_ptr<ui::View> customView;
    std::weak_ptr<CVSocialProgressHUDDelegate> delegate;
    std::optional<std::string> labelText;
    std::optional<std::string> detailsLabelText;
    double opacity { 0.8 };
    double xOffset { 0 };
    double yOffset { 0 };
    double margin { 20.0 };
    double graceTime { 0 };
    double minShowTime { 0 };
    bool taskInProgress { false };
    bool removeFromSuperViewOnHide { false };
    cg::Font labelFont;
    cg::Font detailsLabelFont;
    double progress { 0 };
    ui::Size minSize;
    bool square { false };
    std::shared_ptr<ui::View> indicator;
    std::optional<ns::Date> showStarted;
    // The panel size of the last layout.
    const ui::Size& size() const { return m_size; }
    bool isFinished() const { return m_finished; }
    ui::Label* titleLabel() const { return m_label.get(); }
    ui::Label* detailsLabel() const { return m_detailsLabel.get(); }

    void layoutSubviews() override;
    void drawRect(cg::Context& context, const ui::Rect& rect) override;

private:
    void setupLabels();
    void updateIndicators();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void done();
    void cleanUp();

    bool m_animated { false };
    bool m_finished { false };
    std::shared_ptr<ui::Label> m_label;
    std::shared_ptr<ui::Label> m_detailsLabel;
    std::shared_ptr<ns::Timer> m_graceTimer;
    std::shared_ptr<ns::Timer> m_minShowTimer;
    ui::Size m_size;
};
