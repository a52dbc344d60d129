// Observers of a scroll view hear of offset and size changes and of the end
// of a drag, and may stop observing while they are told.
#include "platform/foundation/Clock.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

class Recorder : public ScrollViewObserver {
public:
    std::vector<std::string> heard;
    bool leaveOnOffset = false;
    void scrollViewContentOffsetDidChange(ScrollView& s) override
    {
        heard.push_back("offset " + std::to_string(static_cast<int>(s.contentOffset().y)));
        if (leaveOnOffset)
            s.removeObserver(*this);
    }
    void scrollViewContentSizeDidChange(ScrollView& s) override
    {
        heard.push_back("size " + std::to_string(static_cast<int>(s.contentSize().height)));
    }
    void scrollViewDidEndDragging(ScrollView& s) override
    {
        heard.push_back(std::string("end ") + (s.isDragging() ? "dragging" : "released"));
    }
};

}  // namespace

TEST(ScrollViewObserver, HearsChangesAndTheEndOfADrag)
{
    ns::ScopedVirtualClock clock;
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    auto scroll = std::make_shared<ScrollView>(Rect { 0, 0, 320, 480 });
    window->addSubview(scroll);
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    scroll->addObserver(first);
    scroll->addObserver(second);

    scroll->setContentSize({ 320, 1000 });
    scroll->setContentSize({ 320, 1000 });  // unchanged: not told
    scroll->setContentOffset({ 0, 30 });
    window->touchDown({ 160, 300 });
    window->touchMove({ 160, 280 });
    window->touchUp({ 160, 280 });
    EXPECT_EQ(first->heard, (std::vector<std::string> { "size 1000", "offset 30", "offset 50", "end released" }));
    EXPECT_EQ(second->heard, first->heard);

    // One leaving during the call, one gone: neither is told again.
    first->leaveOnOffset = true;
    second.reset();
    scroll->setContentOffset({ 0, 60 });
    scroll->setContentOffset({ 0, 70 });
    EXPECT_EQ(first->heard.back(), "offset 60");
}
