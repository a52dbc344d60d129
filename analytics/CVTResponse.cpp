/*
 * Builds a CVTResponse and instantiates its codec, which needs CVTImprint complete because reading
 * an imprint creates one.
 */
#include "analytics/CVTResponse.h"

#include "analytics/CVTImprint.h"
#include "analytics/CVTRecordCodec.h"

CVTResponse::CVTResponse(cvt::I32::Value resp_code, cvt::String::Value msg, cvt::Struct<CVTImprint>::Value imprint)
    : m_resp_code { 1, "resp_code", std::move(resp_code) }, m_msg { 2, "msg", std::move(msg) }, m_imprint { 3, "imprint", std::move(imprint) }
{
}

CVT_DEFINE_RECORD(CVTResponse)
