/*
 * Builds a log entry from nine values and hands the class to the record macro. The header only
 * forward-declares the nested records, so their full definitions are included here, where the
 * entry is handled as a whole.
 */
#include "analytics/CVTUALogEntry.h"

#include "analytics/CVTActivateMsg.h"
#include "analytics/CVTAppInfo.h"
#include "analytics/CVTClientStats.h"
#include "analytics/CVTDeviceInfo.h"
#include "analytics/CVTIdTracking.h"
#include "analytics/CVTImprint.h"
#include "analytics/CVTInstantMsg.h"
#include "analytics/CVTMiscInfo.h"
#include "analytics/CVTRecordCodec.h"
#include "analytics/CVTSession.h"

// These initialisers replace the header's defaults, so each id and name is given again and must
// match: sessions, for one, is 7 in both places.
CVTUALogEntry::CVTUALogEntry(cvt::Struct<CVTClientStats>::Value client_stats, cvt::Struct<CVTAppInfo>::Value app_info, cvt::Struct<CVTDeviceInfo>::Value device_info, cvt::Struct<CVTMiscInfo>::Value misc_info, cvt::Struct<CVTActivateMsg>::Value activate_msg, cvt::List<CVTInstantMsg>::Value instant_msgs, cvt::List<CVTSession>::Value sessions, cvt::Struct<CVTImprint>::Value imprint, cvt::Struct<CVTIdTracking>::Value id_tracking)
    : m_client_stats { 1, "client_stats", std::move(client_stats) }, m_app_info { 2, "app_info", std::move(app_info) }, m_device_info { 3, "device_info", std::move(device_info) }, m_misc_info { 4, "misc_info", std::move(misc_info) }, m_activate_msg { 5, "activate_msg", std::move(activate_msg) }, m_instant_msgs { 6, "instant_msgs", std::move(instant_msgs) }, m_sessions { 7, "sessions", std::move(sessions) }, m_imprint { 8, "imprint", std::move(imprint) }, m_id_tracking { 9, "id_tracking", std::move(id_tracking) }
{
}

CVT_DEFINE_RECORD(CVTUALogEntry)
