/*
 * Runs the refresh strip as a small state machine driven by its scroll view. Attaching records the
 * scroll view's insets, adds the strip as a subview and starts observing. Offset changes and the
 * end of a drag then reach scrollViewDidScroll, which picks a state; setState lays the strip out,
 * adjusts the inset and, on the step from Triggered to Loading, runs the action handler. A trigger
 * from code enters through startAnimating and joins the same path. Scrolling does not end Loading;
 * stopAnimating does. The strip holds its scroll view, labels, arrow and spinner weakly, so the
 * inset helpers return early once the scroll view is gone.
 */
#include "ui/PullToRefreshView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MainThread.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "ui/PullToRefreshArrow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ui {

namespace {

constexpr double kMargin = 10;
constexpr double kLineGap = 2;
// Starting size of a new label; layoutSubviews replaces it with the measured size of the text.
constexpr double kLabelWidth = 210;
constexpr double kLabelHeight = 20;

std::string mainText(std::string_view key) { return ns::Bundle::main().localizedString(key); }

// Short date and short time, as the phone's own locale writes them.
ns::DateFormatter shortDateTimeFormatter() { return ns::DateFormatter("yyyy/M/d HH:mm", {}, "zh_CN"); }

}  // namespace

// ---- On a scroll view

std::shared_ptr<PullToRefreshView> PullToRefreshView::pullToRefreshView(const ScrollView& scroll)
{
    for (const auto& view : scroll.subviews())
        if (auto strip = std::dynamic_pointer_cast<PullToRefreshView>(view))
            return strip;
    return nullptr;
}

void PullToRefreshView::addPullToRefreshWithActionHandler(ScrollView& scroll, ActionHandler handler, int position)
{
    // Any position but Top is handled as the bottom further on, so other values are turned away
    // here.
    if (pullToRefreshView(scroll) || (position != Top && position != Bottom))
        return;
    double y = position == Top ? -kHeight : scroll.contentSize().height;
    // The constructor is private, which rules out make_shared. A shared_ptr must own the strip
    // before setObserving calls shared_from_this.
    auto strip = std::shared_ptr<PullToRefreshView>(
        new PullToRefreshView({ 0, y, scroll.bounds().width(), kHeight }, position));
    strip->m_actionHandler = std::move(handler);
    // Recorded once, before the strip changes any inset. Resets write these values back, and the
    // thresholds and loading insets are worked out from them.
    strip->m_originalTopInset = scroll.contentInset().top;
    strip->m_originalBottomInset = scroll.contentInset().bottom;
    scroll.addSubview(strip);
    // Comes after addSubview because it finds the strip among the subviews, and observing needs
    // the m_scrollView that willMoveToSuperview sets.
    setShowsPullToRefresh(scroll, true);
}

void PullToRefreshView::triggerPullToRefresh(const ScrollView& scroll)
{
    if (auto strip = pullToRefreshView(scroll)) {
        // Sets the field directly, without a setState pass, so that the setState(Loading) in
        // startAnimating sees Triggered as the previous state and runs the handler. startAnimating
        // on a Stopped strip shows the spinner without running it.
        strip->m_state = Triggered;
        strip->startAnimating();
    }
}

void PullToRefreshView::setShowsPullToRefresh(const ScrollView& scroll, bool shows)
{
    auto strip = pullToRefreshView(scroll);
    if (!strip)
        return;
    strip->setHidden(!shows);
    // Checking m_isObserving keeps a repeated call from adding the observer twice or resetting the
    // inset again.
    if (shows && !strip->m_isObserving) {
        // While hidden the strip gets no size changes, so its frame is worked out anew once it
        // observes again.
        strip->setObserving(true);
        strip->placeInScrollView();
    } else if (!shows && strip->m_isObserving) {
        strip->setObserving(false);
        strip->resetScrollViewContentInset();
    }
}

// ---- The strip

PullToRefreshView::PullToRefreshView(Rect frame, int position)
    : View(frame)
    , m_position(position)
{
    setBackgroundColor(Color::clear());
    setAutoresizingMask(FlexibleWidth);
    const auto& bundle = ns::Bundle::main();
    m_titles = { bundle.localizedString("Pull to refresh...", {}, "AFLocalizable"),
        bundle.localizedString("Release to refresh...", {}, "AFLocalizable"),
        bundle.localizedString("Loading...", {}, "AFLocalizable") };
}

PullToRefreshView::~PullToRefreshView() = default;

// Without a live scroll view nothing changes, the flag included.
void PullToRefreshView::setObserving(bool observing)
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    if (observing)
        scroll->addObserver(std::static_pointer_cast<PullToRefreshView>(shared_from_this()));
    else
        scroll->removeObserver(*this);
    m_isObserving = observing;
}

void PullToRefreshView::willMoveToSuperview(View* newSuperview)
{
    ns::requireMainThread();
    View::willMoveToSuperview(newSuperview);
    if (!newSuperview) {
        // Leaving its scroll view: never outlive the observation.
        if (!isHidden() && m_isObserving)
            setObserving(false);
        // Cleared after setObserving(false), which needs the pointer to reach the scroll view.
        m_scrollView.reset();
        return;
    }
    if (auto scroll = dynamic_cast<ScrollView*>(newSuperview))
        m_scrollView = std::static_pointer_cast<ScrollView>(scroll->shared_from_this());
}

void PullToRefreshView::placeInScrollView()
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    // A bottom strip sits below the content, or below the visible area if the content is shorter:
    // content 1000 in bounds 600 gives y 1000, content 200 gives 600.
    double y = m_position == Top ? -kHeight : std::max(scroll->contentSize().height, scroll->bounds().height());
    setFrame({ 0, y, scroll->bounds().width(), kHeight });
}

void PullToRefreshView::scrollViewContentOffsetDidChange(ScrollView& scroll)
{
    ns::requireMainThread();
    scrollViewDidScroll(scroll.contentOffset());
}

void PullToRefreshView::scrollViewContentSizeDidChange(ScrollView&)
{
    ns::requireMainThread();
    placeInScrollView();
    setNeedsLayout();
}

// Lifting the finger need not move the content, so the current offset is run through the state
// check again to let Triggered become Loading.
void PullToRefreshView::scrollViewDidEndDragging(ScrollView& scroll)
{
    ns::requireMainThread();
    scrollViewDidScroll(scroll.contentOffset());
}

void PullToRefreshView::scrollViewDidScroll(Point offset)
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    if (m_state != Loading) {
        double threshold = 0;
        if (m_position == Top) {
            // The frame's y is -60, so an original top inset of 0 gives a threshold of -60, and an
            // inset of 64 gives -124.
            threshold = frame().origin.y - m_originalTopInset;
        } else {
            // Content 1000 in bounds 600 with no original inset gives 400 + 60 = 460. Content
            // shorter than the bounds counts as 0, leaving 60.
            threshold = std::max(scroll->contentSize().height - scroll->bounds().height(), 0.0) + kHeight
                + m_originalBottomInset;
        }
        // Tested before the thresholds: once the finger is up, a Triggered strip loads even if the
        // content has already sprung back past the threshold.
        if (!scroll->isDragging() && m_state == Triggered) {
            setState(Loading);
        } else if (m_position == Top) {
            // The comparison is strict and needs a finger down: at a threshold of -60 an offset of
            // -60 does not trigger, -61 does. Coasting past it without a drag leaves the strip
            // Stopped.
            if (offset.y < threshold && scroll->isDragging() && m_state == Stopped)
                setState(Triggered);
            else if (offset.y >= threshold && m_state != Stopped)
                setState(Stopped);
        } else {
            if (offset.y > threshold && scroll->isDragging() && m_state == Stopped)
                setState(Triggered);
            else if (offset.y <= threshold && m_state != Stopped)
                setState(Stopped);
        }
        return;
    }
    EdgeInsets inset = scroll->contentInset();
    if (m_position == Top) {
        // While loading, the top inset follows the offset: with an original inset of 0, offset -30
        // gives 30, -200 is capped at 60, and 100 gives 0, so content scrolled up leaves no gap
        // for the strip.
        inset.top = std::min(std::max(-offset.y, 0.0), m_originalTopInset + kHeight);
        // Not animated, since this runs on each offset change while loading.
        setScrollViewContentInset(inset, false);
    } else if (scroll->contentSize().height >= scroll->bounds().height()) {
        // Content 1000 in bounds 600 with no original inset gives min(460, 60) = 60. Content
        // shorter than the bounds keeps its inset.
        inset.bottom = std::min(std::max(scroll->contentSize().height - scroll->bounds().height() + kHeight, 0.0),
            m_originalBottomInset + kHeight);
        setScrollViewContentInset(inset, false);
    }
}

void PullToRefreshView::setState(int newState)
{
    ns::requireMainThread();
    // Setting the current state again does nothing, so a second setState(Loading) cannot run the
    // handler twice.
    if (m_state == newState)
        return;
    int previous = m_state;
    // Stored before the layout, which reads m_state, and before the handler, which may call
    // stopAnimating at once and must find the strip in Loading.
    m_state = newState;
    setNeedsLayout();
    layoutIfNeeded();
    if (newState == Loading) {
        setScrollViewContentInsetForLoading();
        if (previous == Triggered && m_actionHandler)
            m_actionHandler();
    } else if (newState == Stopped) {
        resetScrollViewContentInset();
        // Back to the default for the next pull; startAnimating clears it when it scrolls the
        // strip into view itself.
        m_wasTriggeredByUser = true;
    }
}

void PullToRefreshView::setScrollViewContentInsetForLoading()
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    double offset = std::max(-scroll->contentOffset().y, 0.0);
    EdgeInsets inset = scroll->contentInset();
    if (m_position == Top)
        inset.top = std::min(offset, m_originalTopInset + kHeight);
    else
        inset.bottom = std::min(offset, m_originalBottomInset + kHeight);
    setScrollViewContentInset(inset, true);
}

void PullToRefreshView::resetScrollViewContentInset()
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    EdgeInsets inset = scroll->contentInset();
    if (m_position == Top)
        inset.top = m_originalTopInset;
    else
        inset.bottom = m_originalBottomInset;
    // The other three edges keep the scroll view's current values.
    setScrollViewContentInset(inset, true);
}

void PullToRefreshView::setScrollViewContentInset(const EdgeInsets& inset, bool animated)
{
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    if (!animated) {
        scroll->setContentInset(inset);
        return;
    }
    // The closure holds the scroll view strongly, so it is still there whenever the animation runs
    // it.
    animate(kInsetAnimation, [scroll, inset] { scroll->setContentInset(inset); });
}

void PullToRefreshView::startAnimating()
{
    ns::requireMainThread();
    auto scroll = m_scrollView.lock();
    if (scroll && m_position == Top) {
        // Content resting at offset 0, within float rounding, is moved to -60 to reveal the strip.
        // At other offsets the reader's place is kept.
        if (std::fabs(scroll->contentOffset().y) < std::numeric_limits<float>::epsilon()) {
            scroll->setContentOffset({ scroll->contentOffset().x, -kHeight }, true);
            m_wasTriggeredByUser = false;
        } else {
            m_wasTriggeredByUser = true;
        }
    } else if (scroll) {
        // The offset at which the end of the content shows: 400 for content 1000 in bounds 600,
        // and 0 for short content. Adding kHeight then reveals the strip at 460 or 60.
        double end = std::max(scroll->contentSize().height - scroll->bounds().height(), 0.0);
        bool atEnd = scroll->contentOffset().y >= end
            || (scroll->contentSize().height < scroll->bounds().height() && scroll->contentOffset().y == 0);
        if (atEnd) {
            scroll->setContentOffset({ scroll->contentOffset().x, end + kHeight }, true);
            m_wasTriggeredByUser = false;
        } else {
            m_wasTriggeredByUser = true;
        }
    }
    // If the offset change above has already led scrollViewDidScroll from Triggered to Loading,
    // this call returns early and the handler has still run once.
    setState(Loading);
}

void PullToRefreshView::stopAnimating()
{
    ns::requireMainThread();
    // Must precede the scroll below: in Loading, scrollViewDidScroll would answer the offset
    // change by rewriting the inset.
    setState(Stopped);
    // The content slides back under the strip unless a finger holds it. (A
    // scroll view here keeps its offset when the inset shrinks, so this also
    // does what the inset animation does after a user's pull.)
    auto scroll = m_scrollView.lock();
    if (scroll && m_position == Top && !scroll->isDragging() && scroll->contentOffset().y < -m_originalTopInset)
        scroll->setContentOffset({ scroll->contentOffset().x, -m_originalTopInset }, true);
}

void PullToRefreshView::triggerRefresh()
{
    ns::requireMainThread();
    if (auto scroll = m_scrollView.lock())
        triggerPullToRefresh(*scroll);
}

// ---- Texts, colours and subviews

void PullToRefreshView::setTitle(const std::string& title, int state)
{
    ns::requireMainThread();
    if (state == All)
        m_titles.fill(title);
    else if (state >= 0 && state < 3)
        m_titles[std::size_t(state)] = title;
    setNeedsLayout();
}

const std::string& PullToRefreshView::titleForState(int state) const
{
    ns::requireMainThread();
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::string none;
    return state >= 0 && state < 3 ? m_titles[std::size_t(state)] : none;
}

void PullToRefreshView::setSubtitle(const std::string& subtitle, int state)
{
    ns::requireMainThread();
    if (state == All)
        std::fill(m_subtitles.begin(), m_subtitles.begin() + 3, subtitle);
    else if (state >= 0 && state < 4)
        m_subtitles[std::size_t(state)] = subtitle;
    setNeedsLayout();
}

void PullToRefreshView::setCustomView(std::shared_ptr<View> view, int state)
{
    ns::requireMainThread();
    if (state == All)
        std::fill(m_viewForState.begin(), m_viewForState.begin() + 3, view);
    else if (state >= 0 && state < 4)
        m_viewForState[std::size_t(state)] = std::move(view);
    setNeedsLayout();
}

// Reading the colour does not create the arrow; the grey returned instead matches the arrow's own
// default.
Color PullToRefreshView::arrowColor() const
{
    ns::requireMainThread();
    auto a = m_arrow.lock();
    return a ? a->arrowColor() : Color::gray();
}

void PullToRefreshView::setArrowColor(const Color& color) { arrow()->setArrowColor(color); }

Color PullToRefreshView::textColor() const { return m_textColor; }

void PullToRefreshView::setTextColor(const Color& color)
{
    ns::requireMainThread();
    // Kept as well as applied, because a label created later takes its colour from here.
    m_textColor = color;
    titleLabel()->setTextColor(color);
    subtitleLabel()->setTextColor(color);
}

void PullToRefreshView::setLastUpdatedDate(const std::optional<ns::Date>& date)
{
    ns::requireMainThread();
    m_showsDateLabel = true;
    m_lastUpdatedDate = date;
    updateDateLabel();
}

void PullToRefreshView::setDateFormatter(const ns::DateFormatter& formatter)
{
    ns::requireMainThread();
    m_dateFormatter = formatter;
    // With the date line off, the formatter is just stored, so subtitles set by the owner stay.
    if (m_showsDateLabel)
        updateDateLabel();
}

void PullToRefreshView::updateDateLabel()
{
    if (!m_dateFormatter)
        m_dateFormatter = shortDateTimeFormatter();
    std::string when = m_lastUpdatedDate ? m_dateFormatter->stringFromDate(*m_lastUpdatedDate) : mainText("Never");
    // Overwrites the subtitles of slots 0 to 2, and marks the layout as needed so that the next
    // call puts the text on screen at once.
    setSubtitle(ns::format(mainText("Last Updated: %@"), when), All);
    layoutIfNeeded();
}

std::shared_ptr<Label> PullToRefreshView::dateLabel() { return m_showsDateLabel ? subtitleLabel() : nullptr; }

std::shared_ptr<Label> PullToRefreshView::titleLabel()
{
    ns::requireMainThread();
    // The label is held weakly and kept alive by the view it was added to; if it has gone, a new
    // one is made. The other subviews created on demand work the same way.
    if (auto label = m_titleLabel.lock())
        return label;
    auto label = std::make_shared<Label>(Rect { 0, 0, kLabelWidth, kLabelHeight });
    label->setText(mainText("Pull to refresh..."));
    label->setFont(Font::boldSystemFont(14));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(m_textColor);
    addSubview(label);
    m_titleLabel = label;
    return label;
}

std::shared_ptr<Label> PullToRefreshView::subtitleLabel()
{
    ns::requireMainThread();
    if (auto label = m_subtitleLabel.lock())
        return label;
    auto label = std::make_shared<Label>(Rect { 0, 0, kLabelWidth, kLabelHeight });
    label->setFont(Font::systemFont(12));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(m_textColor);
    addSubview(label);
    m_subtitleLabel = label;
    return label;
}

std::shared_ptr<PullToRefreshArrow> PullToRefreshView::arrow()
{
    ns::requireMainThread();
    if (auto a = m_arrow.lock())
        return a;
    // In a 60-point strip this y is 6, the same as the centred (60 - 48) / 2 used by
    // layoutSubviews.
    auto a = std::make_shared<PullToRefreshArrow>(
        Rect { 0, frame().height() - 54, PullToRefreshArrow::kWidth, PullToRefreshArrow::kHeight });
    addSubview(a);
    m_arrow = a;
    return a;
}

std::shared_ptr<ActivityIndicatorView> PullToRefreshView::activityIndicatorView()
{
    ns::requireMainThread();
    if (auto spinner = m_activityIndicatorView.lock())
        return spinner;
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::White);
    spinner->setHidesWhenStopped(true);
    addSubview(spinner);
    m_activityIndicatorView = spinner;
    return spinner;
}

void PullToRefreshView::layoutSubviews()
{
    ns::requireMainThread();
    View::layoutSubviews();
    // Custom views of earlier states are taken out first, so at most the current state's view is
    // on show.
    for (const auto& custom : m_viewForState)
        if (custom && custom->superview() == this)
            custom->removeFromSuperview();
    auto title = titleLabel();
    auto subtitle = subtitleLabel();
    auto a = arrow();
    auto spinner = activityIndicatorView();
    // The clamp keeps the index inside the four slots, as setState accepts any int.
    const auto& custom = m_viewForState[std::size_t(std::clamp(m_state, 0, 3))];
    bool showsCustom = custom != nullptr;
    title->setHidden(showsCustom);
    subtitle->setHidden(showsCustom);
    a->setHidden(showsCustom);
    if (showsCustom) {
        addSubview(custom);
        Size size = custom->frame().size;
        custom->setFrame({ std::round((bounds().width() - size.width) / 2),
            std::round((bounds().height() - size.height) / 2), size.width, size.height });
        return;
    }

    double turned = std::numbers::pi;
    double rotation = 0;
    double opacity = 1;
    switch (m_state) {
    case Stopped:
        spinner->stopAnimating();
        // At the bottom the turns are swapped: the arrow rests turned by half and straightens when
        // Triggered.
        rotation = m_position == Top ? 0 : turned;
        break;
    case Triggered:
        rotation = m_position == Top ? turned : 0;
        break;
    case Loading:
        spinner->startAnimating();
        rotation = m_position == Top ? 0 : turned;
        // The arrow fades out where the spinner, centred on it below, takes its place.
        opacity = 0;
        break;
    }
    animate(kArrowAnimation, [a, rotation, opacity] {
        a->setRotation(rotation);
        a->setAlpha(opacity);
    });

    title->setText(titleForState(m_state));
    const std::string& sub = m_subtitles[std::size_t(std::clamp(m_state, 0, 3))];
    subtitle->setText(sub);
    subtitle->setHidden(sub.empty());

    double width = bounds().width();
    double height = bounds().height();
    Size spinnerSize = spinner->frame().size;
    // The wider of arrow and spinner sets the left column, so the text does not shift when one
    // replaces the other.
    double leftWidth = std::max(a->frame().width(), spinnerSize.width);
    Size box { std::max(width - kMargin - leftWidth, 0.0), 0 };
    Size titleSize = cg::TextLayout::measure(title->text(), title->font(),
        { box.width, title->font().lineHeight() }, cg::LineBreakMode::TruncateTail);
    Size subtitleSize = sub.empty() ? Size {}
                                    : cg::TextLayout::measure(sub, subtitle->font(),
                                        { box.width, subtitle->font().lineHeight() }, cg::LineBreakMode::TruncateTail);
    double widest = std::max(titleSize.width, subtitleSize.width);
    double total = leftWidth + kMargin + widest;
    // Column and text are centred as one block. With width 320, column 22 and widest text 150, the
    // total is 182, the block starts at 69 and the labels at 101.
    double labelX = width / 2 - total / 2 + leftWidth + kMargin;
    if (sub.empty()) {
        title->setFrame(Rect { labelX, (height - titleSize.height) / 2, titleSize.width, titleSize.height }.integral());
    } else {
        // Title 17 and subtitle 14 high with the gap of 2 make 33, so in a height of 60 the title
        // starts at 13.5 and the subtitle at 32.5.
        double titleY = height / 2 - (titleSize.height + subtitleSize.height + kLineGap) / 2;
        title->setFrame(Rect { labelX, titleY, titleSize.width, titleSize.height }.integral());
        subtitle->setFrame(
            Rect { labelX, titleY + titleSize.height + kLineGap, subtitleSize.width, subtitleSize.height }.integral());
    }
    Size arrowSize = a->frame().size;
    double arrowX = width / 2 - total / 2 + (leftWidth - arrowSize.width) / 2;
    a->setFrame({ arrowX, (height - arrowSize.height) / 2, arrowSize.width, arrowSize.height });
    spinner->setCenter(a->frame().mid());
}

}  // namespace ui
