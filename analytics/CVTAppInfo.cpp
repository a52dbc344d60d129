/*
 * Builds an application record with all nine fields given at once, and expands the macro that
 * supplies the members the header leaves undefined.
 */
#include "analytics/CVTAppInfo.h"

#include "analytics/CVTRecordCodec.h"

// Each initialiser replaces the header's default one whole, so number and name are repeated here
// and must be changed in both places.
CVTAppInfo::CVTAppInfo(cvt::String::Value key, cvt::String::Value version, cvt::I32::Value version_index, cvt::String::Value package_name, cvt::Enum::Value sdk_type, cvt::String::Value sdk_version, cvt::String::Value channel, cvt::String::Value wrapper_type, cvt::String::Value wrapper_version)
    : m_key { 1, "key", std::move(key) }, m_version { 2, "version", std::move(version) }, m_version_index { 3, "version_index", std::move(version_index) }, m_package_name { 4, "package_name", std::move(package_name) }, m_sdk_type { 5, "sdk_type", std::move(sdk_type) }, m_sdk_version { 6, "sdk_version", std::move(sdk_version) }, m_channel { 7, "channel", std::move(channel) }, m_wrapper_type { 8, "wrapper_type", std::move(wrapper_type) }, m_wrapper_version { 9, "wrapper_version", std::move(wrapper_version) }
{
}

CVT_DEFINE_RECORD(CVTAppInfo)
