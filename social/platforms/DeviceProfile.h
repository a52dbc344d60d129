#pragma once
// What the client tells its services about the device that the platform does
// not already describe (ui::Device, ui::Screen): the hardware model code, the
// carrier, the orientation, the network interfaces, the country and language.
// Each comes from a setting, so that tests and the simulator can play any
// phone; without one the Linux host answers.
//
// Settings: "device.machine" (default: the host's machine name, as the
// simulator reports its processor), "device.carrier" (""),
// the orientation ui::Device holds ("device.orientation", 1, portrait, until
// the device turns), "device.interfaces" (a list of
// interface names with an IPv4 address; default: the host's),
// "device.country" and "device.language" (default: from LANG),
// "device.wifiInterface" (the interface the phone calls "en0", whose
// hardware address is the device's; default: the host's first interface,
// loopback excluded, with an Ethernet-size hardware address).
// The advertising identifier is always empty: the client does not track.
// Read on every call.

#include <string>
#include <vector>

struct DeviceProfile {
    std::string machine;
    std::string carrier;
    int orientation { 1 };
    std::vector<std::string> ipv4Interfaces;  // loopback excluded
    std::string wifiInterface;  // "" when the host has none
    // The Wi-Fi interface's hardware address, "%02X:..:%02X"; "" when the
    // interface has none, or the list could not be read (interfacesRead).
    std::string wifiHardwareAddress;
    bool interfacesRead { false };
    std::string country;
    std::string language;
    std::string advertisingIdentifier;

    // All of it; the host's list of interfaces is read once per call.
    static DeviceProfile current();
    // The same with the interfaces left empty, for what is asked on every
    // request (the model, carrier, orientation, country and language) and
    // needs no walk through the host's interfaces.
    static DeviceProfile withoutInterfaces();
};
