/*
 * Builds a snapshot of the device from the settings on each call of current(). Two things live
 * outside the snapshot: the orientation set while the program runs, in one atomic for the whole
 * process, and the identifier for vendor, in a file under the application home. A Device taken
 * earlier keeps the orientation it was built with, so a caller that wants the present one takes a
 * new snapshot.
 */
#include "platform/uikit/Device.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>

namespace ui {

namespace {

std::string makeUuid()
{
    std::random_device device;
    unsigned char bytes[16];
    for (auto& b : bytes)
        b = static_cast<unsigned char>(device());
    // The masks keep the random low bits: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // variant 1
    // 32 hex digits, 4 dashes and the closing null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool looksLikeUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    // Dashes must stand exactly between the groups of 8, 4, 4, 4 and 12 digits. Digits of either
    // case pass, and the version bits are not looked at.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Unknown until turned: the setting says how the device is held. Read by
// the device descriptions off the main thread.
std::atomic<int>& heldOrientation()
{
    static std::atomic<int> orientation { -1 };
    return orientation;
}

}  // namespace

Device Device::current()
{
    auto& config = ns::Configuration::shared();
    Device device;
    device.m_model = config.string("device.model", "iPhone");
    device.m_name = config.string("device.name", "iPhone");
    device.m_systemName = config.string("device.systemName", "iPhone OS");
    device.m_systemVersion = config.string("device.systemVersion", "7.1");
    device.m_locale = config.string("device.locale", "zh_CN");
    device.m_idiom = config.string("device.idiom", "phone") == "pad" ? Idiom::Pad : Idiom::Phone;
    // A negative value means never turned. Unknown is 0 and counts as set, hence the test with >=
    // 0.
    const int held = heldOrientation().load();
    device.m_orientation = DeviceOrientation(held >= 0 ? held : config.integer("device.orientation", 1));
    return device;
}

void Device::setOrientation(DeviceOrientation orientation)
{
    if (current().orientation() == orientation)
        return;
    // Stored before the application hears of it, so code that runs during the turn reads the new
    // value from current().
    heldOrientation().store(int(orientation));
    // A turned interface has posted the notification already.
    if (!Application::shared().deviceDidTurn(orientation))
        ns::NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification);
}

std::string Device::identifierForVendor() const
{
    std::string configured = ns::Configuration::shared().string("device.identifierForVendor");
    if (!configured.empty())
        return configured;
    // Held over both the read and the write; otherwise two threads asking first could each make an
    // identifier and return different ones.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto file = ns::AppHome::preferencesDirectory() / "identifierForVendor";
    // A file that cannot be read counts as empty text, fails the check below and is replaced by a
    // new identifier.
    std::string stored = ns::trimWhitespaceAndNewlines(ns::Files::read(file).value_or(std::string()));
    // A copy, not the local: GCC 12 warns falsely (-Warray-bounds) on the move.
    if (looksLikeUuid(stored))
        return std::string(stored.data(), stored.size());
    std::string made = makeUuid();
    ns::Error error;
    if (!ns::Files::writeAtomically(file, made, &error))
        ns::log("Device: cannot keep the identifier for vendor: " + error.localizedDescription());
    return made;
}

}  // namespace ui
