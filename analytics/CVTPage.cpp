/*
 * Builds a fully populated CVTPage and ties its overrides to the shared codec templates.
 */
#include "analytics/CVTPage.h"

#include "analytics/CVTRecordCodec.h"

CVTPage::CVTPage(cvt::String::Value page_name, cvt::I64::Value duration)
    : m_page_name { 1, "page_name", std::move(page_name) }, m_duration { 2, "duration", std::move(duration) }
{
}

CVT_DEFINE_RECORD(CVTPage)
