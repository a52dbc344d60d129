/*
 * Drives a one-second recheck loop over the shared cooldown held by M0001Data. attach() only
 * stores the widgets; smsAgainSendCheck() paints them and schedules its own next run until less
 * than one second is left.
 */
#include "community/account/SmsCooldownDisplay.h"

#include "community/account/M0001Data.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"

SmsCooldownDisplay::~SmsCooldownDisplay()
{
    *m_alive = false;
    stop();
}

void SmsCooldownDisplay::attach(std::shared_ptr<ui::Button> button, std::shared_ptr<ui::Label> label)
{
    m_button = std::move(button);
    m_label = std::move(label);
}

void SmsCooldownDisplay::stop()
{
    if (m_timer)
        ns::RunLoop::main().cancelTimer(*m_timer);
    m_timer.reset();
}

void SmsCooldownDisplay::smsAgainSendCheck()
{
    // Dropping a pending timer first keeps a single chain of rechecks, however often a screen
    // calls this.
    stop();
    long long left = M0001Data::manager()->smsTimeCheck();
    if (left < 1) {
        if (m_label)
            m_label->setText("");
        if (m_button)
            m_button->setEnabled(true);
        return;
    }
    if (m_button)
        m_button->setEnabled(false);
    if (m_label)
        m_label->setText(ns::format("%lld", left));
    // The callback captures a raw this, so it first checks this flag, which expires with the
    // object.
    std::weak_ptr<bool> alive = m_alive;
    m_timer = ns::performAfterDelay(1.0, [this, alive] {
        if (auto still = alive.lock(); still && *still) {
            m_timer.reset();
            smsAgainSendCheck();
        }
    });
}
