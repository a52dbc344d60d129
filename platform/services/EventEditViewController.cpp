/*
 * Shows a calendar event for confirmation and stores it when the user taps the add button. The
 * buttons lead to save() or cancel(); a stored or cancelled event ends in complete(), which tells
 * the delegate. A failed save puts a message on the screen instead.
 */
#include "platform/services/EventEditViewController.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

namespace svc {

EventEditViewController::EventEditViewController(std::shared_ptr<EventStore> store, CalendarEvent event)
    : m_store(std::move(store))
    , m_event(std::move(event))
{
    setTitle("新建事件");
}

bool EventEditViewController::save()
{
    // The delegate is held weakly; once it is gone, the store is given an empty calendar name.
    auto delegate = m_delegate.lock();
    std::string calendar = delegate ? delegate->eventEditViewControllerDefaultCalendarForNewEvents(*this) : "";
    ns::Error error;
    // A missing store counts as a failed save. The delegate is not told of a failure, so the user
    // can try again or cancel.
    if (!m_store || !m_store->saveEvent(m_event, calendar, &error)) {
        ns::logf("event editor: not saved: %@", error.localizedDescription());
        // The label exists only once loadView() has run; a save before that has nowhere to show
        // its message.
        if (m_message)
            m_message->setText("无法存储事件");
        return false;
    }
    complete(EventEditViewDelegate::Action::Saved);
    return true;
}

void EventEditViewController::cancel() { complete(EventEditViewDelegate::Action::Cancelled); }

void EventEditViewController::complete(EventEditViewDelegate::Action action)
{
    // Locking keeps the delegate alive for the length of the call; without a delegate the outcome
    // goes unreported.
    if (auto delegate = m_delegate.lock())
        delegate->eventEditViewControllerDidComplete(*this, action);
}

void EventEditViewController::loadView()
{
    ui::Rect bounds = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::fromRGB255(239, 239, 244));
    auto addButton = [&](const char* title, double x, std::function<void()> action) {
        auto button = std::make_shared<ui::Button>(ui::Rect(x, 20, 80, 44));
        button->setTitle(title);
        button->setTitleColor(ui::Color::fromRGB255(0, 122, 255));
        button->addAction(std::move(action), ui::Control::TouchUpInside);
        root->addSubview(button);
    };
    // The buttons belong to the view, which this screen owns.
    addButton("取消", 0, [this] { cancel(); });
    addButton("添加", bounds.width() - 80, [this] { save(); });
    ns::DateFormatter format("yyyy-MM-dd HH:mm");
    std::string text = m_event.title + "\n" + m_event.location + "\n开始 " + format.stringFromDate(m_event.startDate)
        + "\n结束 " + format.stringFromDate(m_event.endDate);
    // Offsets are in seconds, negative before the start: -900 gives 900 / 60 = 15 minutes. The
    // cast drops a fraction, so -90 shows 1.
    for (double offset : m_event.alarmOffsets)
        text += "\n提醒 " + std::to_string(static_cast<long long>(-offset / 60)) + " 分钟前";
    auto details = std::make_shared<ui::Label>(ui::Rect(15, 80, bounds.width() - 30, 160));
    details->setNumberOfLines(0);
    details->setText(text);
    root->addSubview(details);
    m_message = std::make_shared<ui::Label>(ui::Rect(15, 250, bounds.width() - 30, 24));
    m_message->setTextColor(ui::Color::red());
    root->addSubview(m_message);
    setView(root);
}

}  // namespace svc
