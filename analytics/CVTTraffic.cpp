/*
 * Gives the traffic record its value constructor and hands the class to the shared record macro.
 */
#include "analytics/CVTTraffic.h"

#include "analytics/CVTRecordCodec.h"

CVTTraffic::CVTTraffic(cvt::I32::Value upload_traffic, cvt::I32::Value download_traffic)
    : m_upload_traffic { 1, "upload_traffic", std::move(upload_traffic) }, m_download_traffic { 2, "download_traffic", std::move(download_traffic) }
{
}

CVT_DEFINE_RECORD(CVTTraffic)
