/*
 * Runs the state machine shared by strips that sit in a scroll view and start work when pulled.
 * Moving into a scroll view registers the strip as an observer and saves the resting insets; after
 * that, drags judged by a subclass, beginRefreshing and endRefreshing lead to setState. That call
 * switches arrow, spinner and text, and on entering Refreshing runs the caller's action and
 * callback. Subclasses extend setState to turn the arrow and move the insets, reckoning from the
 * saved ones.
 */
#include "ui/PullRefreshBaseView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "ui/RotatingImageView.h"

namespace ui {

namespace {

const Color kTextColor = Color::fromRGB255(150, 150, 150);

}  // namespace

// The height in the passed frame is ignored; the strip starts kHeight tall.
PullRefreshBaseView::PullRefreshBaseView(Rect frame)
    : View({ frame.origin, { frame.width(), kHeight } })
{
    setAutoresizingMask(FlexibleWidth);
    setBackgroundColor(Color::clear());
}

PullRefreshBaseView::~PullRefreshBaseView() = default;

std::shared_ptr<Label> PullRefreshBaseView::statusLabel()
{
    // The view tree holds the label and the member is just a weak handle, so once the label is
    // gone the next call builds a new one.
    if (auto label = m_statusLabel.lock())
        return label;
    auto label = std::make_shared<Label>();
    label->setAutoresizingMask(FlexibleWidth);
    label->setFont(Font::boldSystemFont(13));
    label->setTextColor(kTextColor);
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    addSubview(label);
    m_statusLabel = label;
    return label;
}

std::shared_ptr<RotatingImageView> PullRefreshBaseView::arrowImage()
{
    if (auto arrow = m_arrowImage.lock())
        return arrow;
    auto arrow = std::make_shared<RotatingImageView>(Image::named("PullRefresh.bundle/arrow.png"));
    arrow->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    addSubview(arrow);
    m_arrowImage = arrow;
    return arrow;
}

std::shared_ptr<ActivityIndicatorView> PullRefreshBaseView::activityView()
{
    if (auto spinner = m_activityView.lock())
        return spinner;
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
    // The spinner takes the arrow's place, so it copies size and mask; asking for the arrow
    // creates it if need be.
    auto arrow = arrowImage();
    spinner->setFrame(arrow->bounds());
    spinner->setAutoresizingMask(arrow->autoresizingMask());
    addSubview(spinner);
    m_activityView = spinner;
    return spinner;
}

void PullRefreshBaseView::layoutSubviews()
{
    // In a strip 320 wide and 64 high this gives x = 160 - 100 = 60 and y = 32.
    Point centre { frame().width() / 2 - kArrowOffset, frame().height() / 2 };
    arrowImage()->setCenter(centre);
    activityView()->setCenter(centre);
}

void PullRefreshBaseView::willMoveToSuperview(View* newSuperview)
{
    // The old scroll view is left before a new one is joined; a superview that is null or not a
    // scroll view leaves the strip detached.
    if (auto old = m_scrollView.lock())
        old->removeObserver(*this);
    m_scrollView.reset();
    auto scroll = dynamic_cast<ScrollView*>(newSuperview);
    if (!scroll)
        return;
    auto self = std::dynamic_pointer_cast<PullRefreshBaseView>(shared_from_this());
    scroll->addObserver(std::weak_ptr<ScrollViewObserver>(self));
    setFrame({ 0, frame().origin.y, scroll->frame().width(), frame().height() });
    m_scrollView = std::static_pointer_cast<ScrollView>(scroll->shared_from_this());
    m_scrollViewOriginalInset = scroll->contentInset();
}

void PullRefreshBaseView::drawRect(cg::Context&, const Rect&)
{
    // Completes a beginRefreshing that came without a window. setState is virtual, so the subclass
    // moves the insets here too.
    if (m_state == WillRefreshing)
        setState(Refreshing);
}

void PullRefreshBaseView::beginRefreshing()
{
    if (window()) {
        setState(Refreshing);
    } else {
        // Written directly, not through setState, so no work starts yet; the requested redraw
        // leads to drawRect, which starts it.
        m_state = WillRefreshing;
        setNeedsDisplay();
    }
}

void PullRefreshBaseView::endRefreshing()
{
    // Held weakly, so the pending call neither keeps a removed strip alive nor touches a destroyed
    // one.
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::performAfterDelay(kEndRefreshingDelay, [weak] {
        if (auto self = std::static_pointer_cast<PullRefreshBaseView>(weak.lock()))
            self->setState(Normal);
    });
}

void PullRefreshBaseView::setPullToRefreshText(std::string text)
{
    m_pullToRefreshText = std::move(text);
    settingLabelText();
}

void PullRefreshBaseView::setReleaseToRefreshText(std::string text)
{
    m_releaseToRefreshText = std::move(text);
    settingLabelText();
}

void PullRefreshBaseView::setRefreshingText(std::string text)
{
    m_refreshingText = std::move(text);
    settingLabelText();
}

void PullRefreshBaseView::settingLabelText()
{
    switch (m_state) {
    case Pulling: statusLabel()->setText(m_releaseToRefreshText); break;
    case Normal: statusLabel()->setText(m_pullToRefreshText); break;
    case Refreshing: statusLabel()->setText(m_refreshingText); break;
    // WillRefreshing has no text of its own, so the label keeps what it shows.
    default: break;
    }
}

void PullRefreshBaseView::setState(int state)
{
    auto scroll = m_scrollView.lock();
    // While Refreshing the insets include room for the strip, so they are saved in the other
    // states only. A header with a top inset of 20 has 84 during the refresh; on the way back to
    // Normal m_state is still Refreshing here, and the saved 20 survives.
    if (m_state != Refreshing && scroll)
        m_scrollViewOriginalInset = scroll->contentInset();
    if (state == m_state)
        return;
    auto keepAlive = shared_from_this();  // the caller's work may remove the strip
    if (state == Refreshing) {
        activityView()->startAnimating();
        arrowImage()->setHidden(true);
        // Set before the action and callback run, so they find isRefreshing() true.
        m_state = state;
        settingLabelText();
        if (m_beginRefreshingAction)
            m_beginRefreshingAction(*this);
        if (m_beginRefreshingCallback)
            m_beginRefreshingCallback();
        return;
    }
    if (state == Normal) {
        arrowImage()->setHidden(false);
        activityView()->stopAnimating();
    }
    m_state = state;
    settingLabelText();
}

bool PullRefreshBaseView::followsScrolling() const
{
    return isUserInteractionEnabled() && alpha() > 0.01 && !isHidden();
}

int PullRefreshBaseView::totalDataCountInScrollView() const
{
    auto table = std::dynamic_pointer_cast<TableView>(m_scrollView.lock());
    if (!table)
        return 0;
    int rows = 0;
    for (int section = 0; section < table->numberOfSections(); ++section)
        rows += table->numberOfRows(section);
    return rows;
}

}  // namespace ui
