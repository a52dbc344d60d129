/*
 * Supplies the all-fields constructor and the codec members the header only declares.
 */
#include "analytics/CVTActivateMsg.h"

#include "analytics/CVTRecordCodec.h"

CVTActivateMsg::CVTActivateMsg(cvt::I64::Value ts)
    : m_ts { 1, "ts", std::move(ts) }
{
}

CVT_DEFINE_RECORD(CVTActivateMsg)
