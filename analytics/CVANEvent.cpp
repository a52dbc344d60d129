/*
 * Turns an event record into the value that is reported, a text for logs, and an archive entry
 * that initWithCoder can read back. Each of these starts with the base event's part and then adds
 * the event's own fields. The report leaves out fields that carry nothing, while the archive keeps
 * the counters even at zero.
 */
#include "analytics/CVANEvent.h"

#include "analytics/CVANUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <cmath>

// Takes ts() as seconds and stores milliseconds, so 1.2345 seconds become 1234. The upper bound is
// tested before the cast because converting a double too large for an int is undefined.
void CVANEvent::updateDu()
{
    double elapsed = (ns::Clock::current().now() - ts()) * 1000;
    m_du = elapsed >= 2147483647.0 ? 2147483647 : static_cast<int>(std::trunc(elapsed));
}

ns::Value CVANEvent::attributes() const
{
    auto attributes = CVANBaseEvent::attributes();
    if (!m_label.empty()) {
        std::string label = m_label;
        // Only the reported copy is shortened; m_label, and so the archive, keeps the full text.
        if (label.size() > kMaxLabelBytes) {
            ns::logf("(Warning) Corvane event label (%@) max bytes length > %d", label, static_cast<int>(kMaxLabelBytes));
            label = CVANUtil::getString(label, kMaxLabelBytes);
        }
        attributes["label"] = label;
    }
    if (!m_values.empty())
        attributes["values"] = m_values;
    if (ts() != 0)
        attributes["ts"] = static_cast<long long>(ts());
    attributes["tag"] = m_eventId;
    // A count or duration below 1 is left out of the report.
    if (m_acc >= 1)
        attributes["acc"] = m_acc;
    if (m_du >= 1)
        attributes["du"] = m_du;
    if (!session_id().empty())
        attributes["session_id"] = session_id();
    return attributes;
}

std::string CVANEvent::description() const
{
    return descriptionWith(ns::format(" event_id=%@,label=%@,acc=%i,du=%i,values=%@", m_eventId, m_label, m_acc, m_du,
                                      m_values.dump()));
}

void CVANEvent::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    CVANBaseEvent::encodeWithCoder(coder);
    coder.encodeString(m_eventId, "self.event_id");
    if (!m_label.empty())
        coder.encodeString(m_label, "self.label");
    coder.encodeInt64(m_acc, "self.acc");
    coder.encodeInt64(m_du, "self.du");
    coder.encodeValue(m_values, "self.values");
}

std::shared_ptr<CVANEvent> CVANEvent::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto record = std::make_shared<CVANEvent>(Decoding {});
    record->decodeBase(coder);
    record->m_eventId = coder.decodeString("self.event_id");
    record->m_label = coder.decodeString("self.label");
    record->m_acc = static_cast<int>(coder.decodeInt64("self.acc"));
    record->m_du = static_cast<int>(coder.decodeInt64("self.du"));
    auto values = coder.decodeValue("self.values");
    // Keeps the empty object from the member's initialiser when the archive holds something else,
    // so m_values stays an object.
    if (values.is_object())
        record->m_values = values;
    return record;
}
