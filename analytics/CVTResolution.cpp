/*
 * Stores height and width as set fields and expands the codec macro for CVTResolution.
 */
#include "analytics/CVTResolution.h"

#include "analytics/CVTRecordCodec.h"

CVTResolution::CVTResolution(cvt::I32::Value height, cvt::I32::Value width)
    : m_height { 1, "height", std::move(height) }, m_width { 2, "width", std::move(width) }
{
}

CVT_DEFINE_RECORD(CVTResolution)
