// Touches: hit testing, controls' target-actions, gesture recognizers,
// scrolling and typing, driven the way a finger would.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;

namespace {

// Two buttons that share the strip from x 100 to 200, with front above back because it is added to
// the window later. Both actions append to taps, so its contents show who got a tap and how often.
// The actions capture this, so an instance must stay where it was built: a copy's buttons would
// write into the original's list.
struct Buttons {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<Button> back = std::make_shared<Button>(Rect { 0, 0, 200, 100 });
    std::shared_ptr<Button> front = std::make_shared<Button>(Rect { 100, 0, 200, 100 });
    std::vector<std::string> taps;

    Buttons()
    {
        window->addSubview(back);
        window->addSubview(front);
        back->addAction([this] { taps.push_back("back"); }, Control::TouchUpInside);
        front->addAction([this] { taps.push_back("front"); }, Control::TouchUpInside);
    }
};

// Enough rows to scroll. A cell is made just when the table has none to reuse under "row", so the
// two identifiers here must stay the same.
class Rows : public TableViewDataSource {
public:
    int numberOfRows(TableView&, int) override { return 100; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath&) override
    {
        auto cell = table.dequeueReusableCell("row");
        return cell ? cell : std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
    }
};

}  // namespace

TEST(Touch, ATapReachesTheFrontmostViewThatTakesTouches)
{
    struct Case {
        const char* name;
        // Applied to a fresh pair of buttons before the tap, so no case sees what an earlier one
        // changed.
        std::function<void(Buttons&)> change;
        const char* expected;
    } cases[] = {
        { "front on top", [](Buttons&) {}, "front" },
        { "front hidden", [](Buttons& b) { b.front->setHidden(true); }, "back" },
        { "front nearly transparent", [](Buttons& b) { b.front->setAlpha(0.005); }, "back" },
        { "front ignores touches", [](Buttons& b) { b.front->setUserInteractionEnabled(false); }, "back" },
        { "front brought behind", [](Buttons& b) { b.window->bringSubviewToFront(*b.back); }, "back" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buttons b;
        c.change(b);
        uitest::tap(*b.window, { 150, 50 });  // where the two overlap
        // Comparing the whole list also proves that the other button got nothing and that the tap
        // counted once.
        EXPECT_EQ(b.taps, (std::vector<std::string> { c.expected }));
    }
}

TEST(Touch, ViewsOutsideTheirSuperviewsBoundsTakeNoTouches)
{
    Buttons b;
    auto panel = std::make_shared<View>(Rect { 0, 200, 100, 100 });
    // In the window the button spans x 50 to 150 and y 200 to 250, while the panel ends at x 100.
    auto sticking = std::make_shared<Button>(Rect { 50, 0, 100, 50 });  // half outside the panel
    int taps = 0;
    sticking->addAction([&] { ++taps; }, Control::TouchUpInside);
    panel->addSubview(sticking);
    b.window->addSubview(panel);

    // The first point lies in both panel and button. The second is inside the button's frame but
    // 25 points past the panel's edge, so the count stops at 1.
    uitest::tap(*b.window, { 75, 225 });
    uitest::tap(*b.window, { 125, 225 });
    EXPECT_EQ(taps, 1);
    // The centre of back is (100, 50), and x 100 is where front begins: a view's left edge counts
    // as inside it. The helper answers false when another view would take the touch.
    EXPECT_FALSE(uitest::tap(*b.back));  // the front button covers its centre
    EXPECT_TRUE(uitest::tap(*b.front));
}

TEST(Touch, ADragOffAButtonSendsTouchUpOutsideNotInside)
{
    Buttons b;
    std::vector<std::string> events;
    b.back->addAction([&] { events.push_back("down"); }, Control::TouchDown);
    b.back->addAction([&] { events.push_back("outside"); }, Control::TouchUpOutside);
    // The touch starts on back, left of where front begins, and lifts 300 points below the
    // button's bottom edge. The button keeps the touch it began with, so it hears of the lift
    // though the finger is elsewhere.
    uitest::drag(*b.window, { 50, 50 }, { 50, 400 });
    EXPECT_EQ(events, (std::vector<std::string> { "down", "outside" }));
    // The fixture's own TouchUpInside action must stay silent, and the highlight from the press
    // must be gone once the finger lifts.
    EXPECT_TRUE(b.taps.empty());
    EXPECT_FALSE(b.back->isHighlighted());
}

TEST(Touch, SwipeRecognizerFiresForItsDirectionEvenOverAVerticalList)
{
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto table = std::make_shared<TableView>(Rect { 0, 0, 320, 480 });
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    window->addSubview(table);
    int swipes = 0;
    table->addGestureRecognizer(SwipeGestureRecognizer::make(SwipeGestureRecognizer::Left, [&](auto&) { ++swipes; }));

    uitest::swipe(*window, { 250, 200 }, SwipeGestureRecognizer::Left);
    EXPECT_EQ(swipes, 1);
    // The sideways swipe went to the recognizer alone; had the list taken it as a drag as well,
    // its offset could have moved.
    EXPECT_EQ(table->contentOffset(), (Point { 0, 0 }));

    // Neither a swipe it wants nor a scroll, and no tap on a row either.
    uitest::swipe(*window, { 50, 200 }, SwipeGestureRecognizer::Right);
    EXPECT_EQ(swipes, 1);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // A vertical drag scrolls the list instead.
    uitest::drag(*window, { 160, 400 }, { 160, 100 });
    EXPECT_EQ(swipes, 1);
    // The finger goes up 300 points and the offset grows by the same 300. It is read straight
    // after the drag, with no time advanced by the test.
    EXPECT_EQ(table->contentOffset(), (Point { 0, 300 }));
}

TEST(Touch, AScrollViewDraggedPastItsEdgeSettlesBackAfterDecelerating)
{
    class Events : public ScrollViewDelegate {
    public:
        void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("begin dragging"); }
        void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override
        {
            log.push_back(decelerate ? "end dragging, decelerate" : "end dragging");
            // Pull to refresh: keep a strip open at the top.
            s.setContentInset({ 60, 0, 0, 0 });
        }
        void scrollViewDidEndDecelerating(ScrollView& s) override
        {
            // The offset is logged as whole points, cut toward zero, so the expected text needs no
            // decimals.
            log.push_back("end decelerating at " + std::to_string(int(s.contentOffset().y)));
        }
        std::vector<std::string> log;
    };
    // Settling takes time. On this clock the test decides when that time passes, so it can look at
    // the view both while it decelerates and after.
    ns::ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 480 });
    scroll->setContentSize({ 320, 1000 });
    auto events = std::make_shared<Events>();
    scroll->setDelegate(events);
    window->addSubview(scroll);

    uitest::drag(*window, { 160, 100 }, { 160, 200 });
    // At the top, a finger moving down 100 points pulls the content along one for one, past the
    // edge to -100.
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, -100 }));
    EXPECT_TRUE(scroll->isDecelerating());
    ns::RunLoop::main().advance(ScrollView::kDecelerationDuration);
    EXPECT_EQ(events->log, (std::vector<std::string> { "begin dragging", "end dragging, decelerate",
                               "end decelerating at -60" }));
    EXPECT_FALSE(scroll->isDecelerating());

    // Pages snap to the nearest page.
    scroll->setContentInset({});
    scroll->setContentOffset({ 0, 0 });
    scroll->setPagingEnabled(true);
    uitest::drag(*window, { 160, 400 }, { 160, 100 });
    ns::RunLoop::main().advance(ScrollView::kDecelerationDuration);
    // The drag leaves the offset at 300. A page is the view's height, 480, and 300 is nearer to
    // 480 than to 0; the content allows it, since the last offset is 1000 - 480 = 520.
    EXPECT_EQ(scroll->contentOffset(), (Point { 0, 480 }));
}

TEST(Touch, DragsPastAnEdgeFasterThanTheViewSettlesKeepTheContentInSight)
{
    // As the wheel turns: short drags, each begun before the view settled
    // back from the one before.
    ns::ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 480 });
    scroll->setContentSize({ 320, 1000 });
    window->addSubview(scroll);
    struct Case {
        const char* edge;
        // Where the view rests at that edge: 0 at the top, and 1000 - 480 = 520 at the bottom.
        double restingAt;
        Point from, to;
        // The furthest the drags may pull it: half the view's height, 240 points, past the resting
        // place, so 0 - 240 = -240 and 520 + 240 = 760.
        double heldAt;
    } cases[] = {
        { "top", 0, { 160, 100 }, { 160, 140 }, -240 },
        { "bottom", 520, { 160, 300 }, { 160, 260 }, 760 },
    };
    for (const Case& c : cases) {
        scroll->setContentOffset({ 0, c.restingAt });
        // Twenty drags of 40 points would add up to 800, far more than the view's height. Adding
        // up one for one, they meet the 240 point limit at the sixth, and the rest must not move
        // the content further.
        for (int step = 0; step < 20; ++step)
            uitest::drag(*window, c.from, c.to);
        EXPECT_EQ(scroll->contentOffset(), (Point { 0, c.heldAt })) << c.edge;
        ns::RunLoop::main().advance(ScrollView::kDecelerationDuration);
        // From the limit the view still finds its way back to the edge within one deceleration
        // time.
        EXPECT_EQ(scroll->contentOffset(), (Point { 0, c.restingAt })) << c.edge;
    }
}

TEST(Touch, AScrollViewItsDelegateRemovesWhileDraggingGoesAwayCleanly)
{
    // The delegate takes the list off the screen as the drag begins; the
    // superview held the last reference.
    class Remover : public ScrollViewDelegate {
    public:
        // This drops the last owning reference the test knows of while the view is still in the
        // middle of its own drag handling, so that handling has to keep the view alive until it
        // returns.
        void scrollViewWillBeginDragging(ScrollView& s) override { s.removeFromSuperview(); }
    };
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 480 });
    scroll->setContentSize({ 320, 1000 });
    scroll->addSubview(std::make_shared<View>(Rect { 0, 0, 320, 1000 }));
    auto remover = std::make_shared<Remover>();
    scroll->setDelegate(remover);
    window->addSubview(scroll);
    // The weak reference watches the view's life without prolonging it. The local one is dropped
    // after the view is in the window, which leaves the superview as owner.
    std::weak_ptr<ScrollView> weak = scroll;
    scroll.reset();

    uitest::drag(*window, { 160, 400 }, { 160, 100 });
    // Whatever held the view during the drag must have let go by its end, and the window must not
    // go on tracking a touch whose view is gone.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_FALSE(window->isTracking());
}

TEST(Touch, TapsOnAControlBelongToItButTapsElsewhereReachTheRecognizer)
{
    Buttons b;
    auto backdrop = std::make_shared<View>(Rect { 0, 100, 320, 380 });
    auto inner = std::make_shared<Button>(Rect { 0, 0, 100, 50 });
    backdrop->addSubview(inner);
    b.window->addSubview(backdrop);
    std::vector<std::string> events;
    inner->addAction([&] { events.push_back("button"); }, Control::TouchUpInside);
    backdrop->addGestureRecognizer(TapGestureRecognizer::make([&](auto& r) {
        // The recognizer answers in the coordinates of the view it is attached to: the backdrop
        // starts at y 100, so the window's (200, 300) becomes (200, 200).
        Point p = r.locationInView(r.view());
        events.push_back("tap at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }));

    // The first tap falls on the inner button, which spans y 100 to 150 in the window. The
    // backdrop's recognizer must not fire for it too, though the button is inside the backdrop.
    uitest::tap(*b.window, { 50, 125 });
    uitest::tap(*b.window, { 200, 300 });
    EXPECT_EQ(events, (std::vector<std::string> { "button", "tap at 200,200" }));
}

TEST(Touch, LongPressBeginsWhenItsTimeIsUpOnTheVirtualClock)
{
    ns::ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::vector<GestureRecognizer::State> states;
    auto press = LongPressGestureRecognizer::make([&](auto& r) { states.push_back(r.state()); });
    press->setMinimumPressDuration(15);
    window->addGestureRecognizer(press);

    // One second short of the 15 asked for, so the handler is not called at all. The second press
    // counts from its own start: time left over from this one would make it begin early.
    uitest::longPress(*window, { 10, 10 }, 14);
    EXPECT_TRUE(states.empty());
    uitest::longPress(*window, { 10, 10 }, 15);
    EXPECT_EQ(states, (std::vector { GestureRecognizer::State::Began, GestureRecognizer::State::Ended }));
}

TEST(Touch, TypingGoesThroughTheFieldsDelegate)
{
    class DigitsOnly : public TextFieldDelegate {
    public:
        bool shouldChangeCharacters(TextField&, TextRange range, const std::string& text) override
        {
            ranges.push_back(range);
            // Deleting proposes an empty text, which has to pass or nothing could be erased. The
            // cast matters because isdigit is undefined for negative values, and the bytes of 金
            // may be negative as plain char.
            return text.empty() || std::isdigit(static_cast<unsigned char>(text[0]));
        }
        bool textFieldShouldReturn(TextField& field) override
        {
            field.resignFirstResponder();
            return true;
        }
        std::vector<TextRange> ranges;
    };
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto field = std::make_shared<TextField>(Rect { 10, 10, 200, 30 });
    auto delegate = std::make_shared<DigitsOnly>();
    field->setDelegate(delegate);
    window->addSubview(field);

    // Of the four characters, 'a' and 金 are refused one by one while the digits around them go in,
    // leaving "12". No tap came before, so typing starts the editing by itself.
    ASSERT_TRUE(uitest::type(field, "1a金2"));
    EXPECT_TRUE(field->isEditing());
    field->deleteBackward();
    EXPECT_EQ(field->text(), "1");
    // Deleting the "2" of "12" asks the delegate about one character at position 1. This is read
    // before the next typing, which could add another range.
    EXPECT_EQ(delegate->ranges.back(), (TextRange { 1, 1 }));
    // A newline stands for the return key: it reaches textFieldShouldReturn, which ends the
    // editing.
    uitest::type(field, "\n");
    EXPECT_FALSE(field->isFirstResponder());
}
