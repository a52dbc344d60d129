#pragma once
// The device the program runs on, as settings with a phone's defaults:
// "device.model" ("iPhone"), "device.name" ("iPhone"), "device.systemName"
// ("iPhone OS"), "device.systemVersion" ("7.1"), "device.idiom" ("phone" or
// "pad"). The identifier for vendor is made once per application home and
// kept there, unless "device.identifierForVendor" gives one. The user's
// locale is "device.locale" ("zh_CN"). How the device is held is
// "device.orientation" (1, portrait) until whoever can tell turns it (tests;
// the desktop has no way to turn): setOrientation lets the application turn
// its interface when the screen on top allows it (Application::deviceDidTurn),
// then posts kOrientationDidChangeNotification.

#include <string>

namespace ui {

// The platform's numbering of the ways the device can be held.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

class Device {
public:
    enum class Idiom { Phone, Pad };

    static Device current();

    const std::string& model() const { return m_model; }
    const std::string& localizedModel() const { return m_model; }
    const std::string& name() const { return m_name; }
    const std::string& systemName() const { return m_systemName; }
    const std::string& systemVersion() const { return m_systemVersion; }
    Idiom userInterfaceIdiom() const { return m_idiom; }
    // An ICU locale identifier: month and weekday names follow it.
    const std::string& localeIdentifier() const { return m_locale; }
    // An upper-case UUID, the same on every run with the same home.
    std::string identifierForVendor() const;
    DeviceOrientation orientation() const { return m_orientation; }
    // Main thread only.
    static void setOrientation(DeviceOrientation orientation);

    static constexpr const char* kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

private:
    Device() = default;

    std::string m_model;
    std::string m_name;
    std::string m_systemName;
    std::string m_systemVersion;
    std::string m_locale;
    Idiom m_idiom { Idiom::Phone };
    DeviceOrientation m_orientation { DeviceOrientation::Portrait };
};

}  // namespace ui
