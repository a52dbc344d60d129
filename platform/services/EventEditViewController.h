#pragma once
// The system's event editor, as a stand-in: a screen over an event store
// with an event filled in by the caller. The person either saves (the event
// goes into the store's calendar, the one the delegate names or the
// default) or cancels; the delegate hears which and dismisses the editor.
// Saving without access to the calendar fails and leaves the editor open,
// as the system's editor does.

#include "platform/services/EventStore.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

namespace svc {

class EventEditViewController;

class EventEditViewDelegate {
public:
    enum class Action { Cancelled, Saved, Deleted };
    virtual ~EventEditViewDelegate() = default;
    virtual void eventEditViewControllerDidComplete(EventEditViewController& editor, Action action) = 0;
    // The calendar new events go to; "" for the store's default.
    virtual std::string eventEditViewControllerDefaultCalendarForNewEvents(EventEditViewController&) { return {}; }
};

class EventEditViewController : public ui::ViewController {
public:
    EventEditViewController(std::shared_ptr<EventStore> store, CalendarEvent event);

    const std::shared_ptr<EventStore>& eventStore() const { return m_store; }
    const CalendarEvent& event() const { return m_event; }
    CalendarEvent& event() { return m_event; }
    void setEditViewDelegate(std::weak_ptr<EventEditViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The person's choices: save (false, and the editor stays, when the
    // store refuses) or cancel.
    bool save();
    void cancel();

    void loadView() override;

private:
    void complete(EventEditViewDelegate::Action action);

    std::shared_ptr<EventStore> m_store;
    CalendarEvent m_event;
    std::weak_ptr<EventEditViewDelegate> m_delegate;
    std::shared_ptr<ui::Label> m_message;
};

}  // namespace svc
