/*
 * Gathers nested records and two lists of records into one Thrift struct, each part in a field
 * that knows its id, its name and whether it is set. Callers fill the parts through the setters or
 * all at once through the value constructor. The entry then travels by write and read over a
 * Thrift protocol, or by encodeWithCoder and initWithCoder through a keyed archive. forEachField
 * is the one place that lists the fields for generic code, so a new field has to be added there
 * too.
 */
#pragma once
// The content of one upload: statistics, descriptions, events, sessions,
// the echoed imprint and the identity record.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// Declared only, so that including this header does not pull in every nested record; code that
// looks inside one includes its header.
class CVTActivateMsg;
class CVTAppInfo;
class CVTClientStats;
class CVTDeviceInfo;
class CVTIdTracking;
class CVTImprint;
class CVTInstantMsg;
class CVTMiscInfo;
class CVTSession;
namespace ns {
class KeyedUnarchiver;
}

class CVTUALogEntry final : public CVTRecord {
public:
    // The two names differ by the prefix: this one is answered by structName(), the longer one by
    // codingClassName().
    static constexpr const char* kStructName = "UALogEntry";
    static constexpr std::string_view kCodingClassName = "CVTUALogEntry";

    // Starts each field from the id and name given at its declaration below, with no value
    // supplied.
    CVTUALogEntry() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTUALogEntry(cvt::Struct<CVTClientStats>::Value client_stats, cvt::Struct<CVTAppInfo>::Value app_info, cvt::Struct<CVTDeviceInfo>::Value device_info, cvt::Struct<CVTMiscInfo>::Value misc_info, cvt::Struct<CVTActivateMsg>::Value activate_msg, cvt::List<CVTInstantMsg>::Value instant_msgs, cvt::List<CVTSession>::Value sessions, cvt::Struct<CVTImprint>::Value imprint, cvt::Struct<CVTIdTracking>::Value id_tracking);

    // Returns a reference into the record, so a later set or unset of the field shows through it,
    // and it must not outlive the record. It does not tell an unset field from a set one;
    // client_statsIsSet() does.
    const cvt::Struct<CVTClientStats>::Value& client_stats() const { return m_client_stats.value; }
    // Takes the value by copy and moves it on, so a caller that is done with its own can move it
    // in.
    void setClient_stats(cvt::Struct<CVTClientStats>::Value value) { m_client_stats.set(std::move(value)); }
    bool client_statsIsSet() const { return m_client_stats.isSet; }
    void unsetClient_stats() { m_client_stats.unset(); }
    const cvt::Struct<CVTAppInfo>::Value& app_info() const { return m_app_info.value; }
    void setApp_info(cvt::Struct<CVTAppInfo>::Value value) { m_app_info.set(std::move(value)); }
    bool app_infoIsSet() const { return m_app_info.isSet; }
    void unsetApp_info() { m_app_info.unset(); }
    const cvt::Struct<CVTDeviceInfo>::Value& device_info() const { return m_device_info.value; }
    void setDevice_info(cvt::Struct<CVTDeviceInfo>::Value value) { m_device_info.set(std::move(value)); }
    bool device_infoIsSet() const { return m_device_info.isSet; }
    void unsetDevice_info() { m_device_info.unset(); }
    const cvt::Struct<CVTMiscInfo>::Value& misc_info() const { return m_misc_info.value; }
    void setMisc_info(cvt::Struct<CVTMiscInfo>::Value value) { m_misc_info.set(std::move(value)); }
    bool misc_infoIsSet() const { return m_misc_info.isSet; }
    void unsetMisc_info() { m_misc_info.unset(); }
    const cvt::Struct<CVTActivateMsg>::Value& activate_msg() const { return m_activate_msg.value; }
    void setActivate_msg(cvt::Struct<CVTActivateMsg>::Value value) { m_activate_msg.set(std::move(value)); }
    bool activate_msgIsSet() const { return m_activate_msg.isSet; }
    void unsetActivate_msg() { m_activate_msg.unset(); }
    // The list comes back const: to add an event, build a new list value and pass it to
    // setInstant_msgs.
    const cvt::List<CVTInstantMsg>::Value& instant_msgs() const { return m_instant_msgs.value; }
    void setInstant_msgs(cvt::List<CVTInstantMsg>::Value value) { m_instant_msgs.set(std::move(value)); }
    bool instant_msgsIsSet() const { return m_instant_msgs.isSet; }
    void unsetInstant_msgs() { m_instant_msgs.unset(); }
    const cvt::List<CVTSession>::Value& sessions() const { return m_sessions.value; }
    void setSessions(cvt::List<CVTSession>::Value value) { m_sessions.set(std::move(value)); }
    bool sessionsIsSet() const { return m_sessions.isSet; }
    void unsetSessions() { m_sessions.unset(); }
    const cvt::Struct<CVTImprint>::Value& imprint() const { return m_imprint.value; }
    void setImprint(cvt::Struct<CVTImprint>::Value value) { m_imprint.set(std::move(value)); }
    bool imprintIsSet() const { return m_imprint.isSet; }
    void unsetImprint() { m_imprint.unset(); }
    const cvt::Struct<CVTIdTracking>::Value& id_tracking() const { return m_id_tracking.value; }
    void setId_tracking(cvt::Struct<CVTIdTracking>::Value value) { m_id_tracking.set(std::move(value)); }
    bool id_trackingIsSet() const { return m_id_tracking.isSet; }
    void unsetId_tracking() { m_id_tracking.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Static because it makes the record it returns, whereas read() fills one that already exists.
    static std::shared_ptr<CVTUALogEntry> initWithCoder(ns::KeyedUnarchiver& coder);

    // Being a member, it can hand the private fields to a visitor from outside. The visitor is
    // called once per field as an lvalue, so it may gather state from one field to the next.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        // Visits run in id order, 1 to 9; an unset field is visited as well, so the visitor must
        // check isSet where that matters.
        visit(self.m_client_stats);
        visit(self.m_app_info);
        visit(self.m_device_info);
        visit(self.m_misc_info);
        visit(self.m_activate_msg);
        visit(self.m_instant_msgs);
        visit(self.m_sessions);
        visit(self.m_imprint);
        visit(self.m_id_tracking);
    }

private:
    // The id and name pairs are repeated in the value constructor; a change here alone would leave
    // entries built the two ways disagreeing.
    cvt::Field<cvt::Struct<CVTClientStats>> m_client_stats { 1, "client_stats" };
    cvt::Field<cvt::Struct<CVTAppInfo>> m_app_info { 2, "app_info" };
    cvt::Field<cvt::Struct<CVTDeviceInfo>> m_device_info { 3, "device_info" };
    cvt::Field<cvt::Struct<CVTMiscInfo>> m_misc_info { 4, "misc_info" };
    cvt::Field<cvt::Struct<CVTActivateMsg>> m_activate_msg { 5, "activate_msg" };
    cvt::Field<cvt::List<CVTInstantMsg>> m_instant_msgs { 6, "instant_msgs" };
    cvt::Field<cvt::List<CVTSession>> m_sessions { 7, "sessions" };
    cvt::Field<cvt::Struct<CVTImprint>> m_imprint { 8, "imprint" };
    cvt::Field<cvt::Struct<CVTIdTracking>> m_id_tracking { 9, "id_tracking" };
};
