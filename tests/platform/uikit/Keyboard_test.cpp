// The keyboard comes up when a text input starts editing and goes down when
// the last one stops, with the phone's frames for each orientation.
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

// One notification as it was heard; a frame missing from its user info is kept as an empty Rect,
// which fails the comparison with the expected frame.
struct Heard {
    std::string name;
    Rect begin;
    Rect end;
};

// A responder that takes no keys.
class Selectable : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

// Stands for an input that vetoes the loss of focus, so the responder asking for it must be turned
// down.
class RefusesToEnd : public TextFieldDelegate {
public:
    bool textFieldShouldEndEditing(TextField&) override { return false; }
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::resetShared();
        auto& center = ns::NotificationCenter::defaultCenter();
        for (const char* name : { Keyboard::kWillShowNotification, Keyboard::kWillHideNotification,
                 Keyboard::kWillChangeFrameNotification })
            m_tokens.push_back(center.addObserver(name, nullptr, [this](const ns::Notification& n) {
                heard.push_back(
                    { n.name, Keyboard::frame(n.userInfo, Keyboard::kFrameBeginUserInfoKey).value_or(Rect {}),
                        Keyboard::frame(n.userInfo, Keyboard::kFrameEndUserInfoKey).value_or(Rect {}) });
            }));
    }
    void TearDown() override
    {
        // The qualified call runs the base class's version and passes over an override in the
        // responder's own class, so that no focus is left for the next test.
        if (auto current = Responder::firstResponder())
            current->Responder::resignFirstResponder();
        for (auto token : m_tokens)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
        // Orientation and idiom live outside the fixture and are changed by the tests, so they are
        // put back by hand.
        Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
        ns::Configuration::shared().set("device.idiom", "phone");
    }

    // The names alone, in the order heard, for checks in which the frames do not matter.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Heard& h : heard)
            out.push_back(h.name);
        return out;
    }

    std::vector<Heard> heard;

private:
    std::vector<ns::ObserverToken> m_tokens;
};

TEST_F(KeyboardTest, SlidesInAlongTheInterfacesBottomEdge)
{
    // Frames are in the coordinates of the upright 320 by 480 screen, whichever way the interface
    // is turned. In portrait the keyboard starts below the screen at 480 and ends at 480 - 216 =
    // 264. In landscape right it comes in from the side, from x 320 to 320 - 162 = 158, and is 480
    // tall. The tablet's is higher: 480 - 264 = 216.
    struct Case {
        const char* name;
        const char* idiom;
        InterfaceOrientation orientation;
        Rect begin;
        Rect end;
    } cases[] = {
        { "portrait", "phone", InterfaceOrientation::Portrait, { 0, 480, 320, 216 }, { 0, 264, 320, 216 } },
        { "upside down", "phone", InterfaceOrientation::PortraitUpsideDown, { 0, -216, 320, 216 }, { 0, 0, 320, 216 } },
        { "landscape right", "phone", InterfaceOrientation::LandscapeRight, { 320, 0, 162, 480 },
            { 158, 0, 162, 480 } },
        { "landscape left", "phone", InterfaceOrientation::LandscapeLeft, { -162, 0, 162, 480 }, { 0, 0, 162, 480 } },
        { "tablet portrait", "pad", InterfaceOrientation::Portrait, { 0, 480, 320, 264 }, { 0, 216, 320, 264 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // Idiom and orientation are set before the field takes the focus, because the frames are
        // announced at that moment.
        ns::Configuration::shared().set("device.idiom", c.idiom);
        Application::shared().setStatusBarOrientation(c.orientation);
        auto field = std::make_shared<TextField>(Rect { 10, 10, 200, 30 });
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_EQ(names(),
            (std::vector<std::string> { Keyboard::kWillShowNotification, Keyboard::kWillChangeFrameNotification }));
        // Both notifications of the pair must carry the same two frames.
        for (const Heard& h : heard) {
            EXPECT_EQ(h.begin, c.begin);
            EXPECT_EQ(h.end, c.end);
        }
        heard.clear();
        ASSERT_TRUE(field->resignFirstResponder());
        ASSERT_EQ(names(),
            (std::vector<std::string> { Keyboard::kWillHideNotification, Keyboard::kWillChangeFrameNotification }));
        // Hiding is the same slide backwards, so begin and end change places.
        EXPECT_EQ(heard[0].begin, c.end);
        EXPECT_EQ(heard[0].end, c.begin);
    }
}

TEST_F(KeyboardTest, StaysUpWhileTextInputsHandOverAndGoesWhenTheLastStops)
{
    auto field = std::make_shared<TextField>(Rect { 10, 10, 200, 30 });
    auto text = std::make_shared<TextView>(Rect { 10, 50, 200, 100 });
    auto other = std::make_shared<Selectable>();
    auto refuses = std::make_shared<RefusesToEnd>();

    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(text->becomeFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    // Three inputs took the focus in turn, yet only the first brought the keyboard up; the
    // handovers add nothing to the list.
    EXPECT_EQ(names(),
        (std::vector<std::string> { Keyboard::kWillShowNotification, Keyboard::kWillChangeFrameNotification }));

    // An input that will not stop keeps the keyboard.
    field->setDelegate(refuses);
    // The field refuses to end, so the other responder does not get the focus and no notification
    // is sent.
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_EQ(heard.size(), 2u);
    // Without the delegate the field can stop editing again, which the next step depends on.
    field->setDelegate({});

    // A responder that takes no keys sends it away.
    ASSERT_TRUE(other->becomeFirstResponder());
    // The list is never cleared in this test: the first pair is still the one from the start, and
    // only the hiding pair is new.
    EXPECT_EQ(names(),
        (std::vector<std::string> { Keyboard::kWillShowNotification, Keyboard::kWillChangeFrameNotification,
            Keyboard::kWillHideNotification, Keyboard::kWillChangeFrameNotification }));
    ASSERT_TRUE(text->becomeFirstResponder());
    // Four entries so far and one more pair make six, so index 4 is the first of the new pair.
    EXPECT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[4].name, Keyboard::kWillShowNotification);
}

}  // namespace
