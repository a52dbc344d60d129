#include "analytics/CVStatsApp.h"

CVStatsApp& CVStatsApp::shared()
{
    static CVStatsApp instance;
    return instance;
}

std::string CVStatsApp::appid() const
{
    std::lock_guard lock(m_mutex);
    return m_appid;
}

void CVStatsApp::setAppid(std::string appid)
{
    std::lock_guard lock(m_mutex);
    m_appid = std::move(appid);
}

std::string CVStatsApp::appVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_appVersion;
}

void CVStatsApp::setAppVersion(std::string version)
{
    std::lock_guard lock(m_mutex);
    m_appVersion = std::move(version);
}

bool CVStatsApp::logEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_logEnabled;
}

void CVStatsApp::setLogEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_logEnabled = enabled;
}

void CVStatsApp::reset()
{
    std::lock_guard lock(m_mutex);
    m_appid.clear();
    m_appVersion.clear();
    m_logEnabled = false;
}
