#pragma once
// The share screens' busy cover: a grey panel with a spinner and a short
// status text, shown while a page loads.

#include "platform/uikit/View.h"

#include <memory>
#include <string>

namespace ui {
class ActivityIndicatorView;
class Label;
}  // namespace ui

class CVMaskView : public ui::View {
public:
    // The cover of a web page ("oauth_text"), spinning.
    static std::shared_ptr<CVMaskView> initWithFrame(ui::Rect frame);
    // A small rounded cover at a fixed place ("mask_text"), spinning.
    static std::shared_ptr<CVMaskView> initWithRoundedView();

    bool isActivity() const { return m_isActivity; }
    // Fades the cover in (spinning) or out (stopped, hidden) over 0.3 s.
    void setIsActivity(bool active);
    const std::string& statusText() const { return m_statusText; }
    // Replaces the text and fits the label to it.
    void setStatusText(std::string text);

    const std::shared_ptr<ui::Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return m_activityIndicatorView; }

    // The text sits 10 points right of the middle, the spinner 10 points
    // left of the text.
    void layoutSubviews() override;

    explicit CVMaskView(ui::Rect frame);

private:
    void build(std::string text, bool whiteText);

    std::shared_ptr<ui::Label> m_statusLabel;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicatorView;
    bool m_isActivity { false };
    std::string m_statusText;
};
