#pragma once
// How a toast looks and where it goes: one shared object for the defaults,
// and a private copy per toast once the toast's own settings are touched.

#include "platform/uikit/Geometry.h"
#include "platform/uikit/Image.h"

#include <map>
#include <memory>
#include <string>

class CVSocialToastSettings {
public:
    static constexpr int kGravityTop = 1000001;
    static constexpr int kGravityBottom = 1000002;
    static constexpr int kGravityCenter = 1000003;
    static constexpr int kImageLocationTop = 0;
    static constexpr int kImageLocationLeft = 1;

    // Centre, 1000 ms, shown; made on first call, kept for the process.
    static CVSocialToastSettings& getSharedSettings();

    // Gravity, duration, position and hidden flag (not the images).
    std::unique_ptr<CVSocialToastSettings> copy() const;

    // Milliseconds the toast stays before it fades.
    long duration { 1000 };
    // Top, bottom, centre, or any other value: at `postition`.
    int gravity { kGravityCenter };
    ui::Point postition;
    // Toast type (decimal text) -> image; nothing fills it.
    const std::map<std::string, ui::Image>& images() const { return m_images; }
    int imageLocation { kImageLocationTop };
    // Set: show() shows nothing.
    bool isHidden { false };

private:
    std::map<std::string, ui::Image> m_images;
};
