#pragma once
// The analytics client's settings, shared by every part of the client:
// the application key, the version and channel the host application gave,
// and the log switch. Thread-safe.

#include <mutex>
#include <string>

class CVStatsApp {
public:
    static CVStatsApp& shared();

    std::string appid() const;
    void setAppid(std::string appid);
    // The version the host application set; empty when it set none.
    std::string appVersion() const;
    void setAppVersion(std::string version);
    bool logEnabled() const;
    void setLogEnabled(bool enabled);

    // Back to a fresh process's state (tests).
    void reset();

private:
    mutable std::mutex m_mutex;
    std::string m_appid;
    std::string m_appVersion;
    bool m_logEnabled { false };
};
