#pragma once
// The shared audio session: only its category is kept ("playback",
// "ambient"...); nothing else here reaches a sound device.

#include <string>

namespace svc {

class AudioSession {
public:
    static constexpr const char* kCategoryPlayback = "playback";

    static AudioSession& shared();
    void setCategory(std::string category) { m_category = std::move(category); }
    const std::string& category() const { return m_category; }

private:
    std::string m_category { "soloAmbient" };
};

}  // namespace svc
