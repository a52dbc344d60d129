/*
 * Builds a translucent grey panel with a label and a spinner and keeps the two side by side. The
 * factories create the view, set its colour and opacity, then call build(), which makes both
 * subviews. The other methods use those subviews without a null check, so a view made through the
 * constructor alone must not be used. A change of text resizes the label and asks for a layout,
 * and layoutSubviews() then places both parts.
 */
#include "social/CVMaskView.h"

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "social/CVSShareScreenHost.h"

CVMaskView::CVMaskView(ui::Rect frame)
    : ui::View(frame)
{
}

std::shared_ptr<CVMaskView> CVMaskView::initWithFrame(ui::Rect frame)
{
    auto mask = std::make_shared<CVMaskView>(frame);
    mask->setBackgroundColor(ui::Color::gray());
    mask->setAlpha(0.8);
    mask->build(CVSShareScreenHost::text("oauth_text", "正在连接授权页面，请稍等..."), false);
    return mask;
}

std::shared_ptr<CVMaskView> CVMaskView::initWithRoundedView()
{
    auto mask = std::make_shared<CVMaskView>(ui::Rect { 50, 160, 200, 100 });
    mask->setBackgroundColor(ui::Color::gray());
    // Moving the centre overrides the origin given above: a 200 by 100 panel centred on (160, 190)
    // starts at (60, 140).
    mask->setCenter({ 160, 190 });
    mask->setAlpha(0.7);
    mask->build(CVSShareScreenHost::text("mask_text", "请稍等......"), true);
    return mask;
}

void CVMaskView::build(std::string text, bool whiteText)
{
    layer().cornerRadius = 7;
    setClipsToBounds(true);
    m_statusLabel = std::make_shared<ui::Label>(ui::Rect { 0, 0, 180, 21 });
    m_statusLabel->setFont(cg::Font::named("Helvetica", 13));
    m_statusLabel->setBackgroundColor(ui::Color::clear());
    m_statusLabel->setTextAlignment(ui::TextAlignment::Center);
    m_statusLabel->setAlpha(0.8);
    if (whiteText)
        m_statusLabel->setTextColor(ui::Color::white());
    // Copied into the label first, as the next statement moves the string away.
    m_statusLabel->setText(text);
    m_statusText = std::move(text);
    m_activityIndicatorView = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    m_activityIndicatorView->setBackgroundColor(ui::Color::clear());
    // Only the size lasts; layoutSubviews() sets the position.
    m_activityIndicatorView->setFrame({ 150, 150, 20, 20 });
    m_activityIndicatorView->startAnimating();
    addSubview(m_statusLabel);
    addSubview(m_activityIndicatorView);
    m_isActivity = true;
}

void CVMaskView::setIsActivity(bool active)
{
    // Fading in ends at 0.7 for either cover, including the page cover that was built with 0.8.
    ui::View::animate(0.3, [&] {
        setAlpha(active ? 0.7 : 0);
        setHidden(!active);
        if (active)
            m_activityIndicatorView->startAnimating();
        else
            m_activityIndicatorView->stopAnimating();
    });
    m_isActivity = active;
}

void CVMaskView::setStatusText(std::string text)
{
    m_statusText = text;
    m_statusLabel->setText(std::move(text));
    // An empty size asks for the text's natural size. The frame keeps its top left corner here, so
    // the layout requested below has to centre it again.
    ui::Size fits = m_statusLabel->sizeThatFits({});
    ui::Rect frame = m_statusLabel->frame();
    m_statusLabel->setFrame({ frame.minX(), frame.minY(), fits.width, fits.height });
    setNeedsLayout();
}

void CVMaskView::layoutSubviews()
{
    ui::Rect box = frame();
    // In a 200 by 100 panel the label's centre is (110, 50). With a label 180 wide the spinner's
    // centre is at x = 110 - 90 - 10 = 10.
    ui::Point labelCentre { box.width() * 0.5 + 10, box.height() * 0.5 };
    m_statusLabel->setCenter(labelCentre);
    m_activityIndicatorView->setCenter({ labelCentre.x - m_statusLabel->frame().width() * 0.5 - 10, labelCentre.y });
}
