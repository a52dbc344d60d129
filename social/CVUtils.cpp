/*
 * Forwards the text, encoding and JSON helpers to the platform classes and funnels logging through
 * a single console log object. The switch, the prefix and the output act on that same object, so a
 * setting made by one caller holds for the whole process.
 */
#include "social/CVUtils.h"

#include "platform/foundation/Bundle.h"

#include "social/platforms/ClientUtilities.h"
#include "social/platforms/ConsoleLog.h"
#include "social/platforms/DeviceDescription.h"

std::string CVUtils::md5Value(std::string_view text) { return DeviceDescription::md5Value(text); }
std::string CVUtils::urlEncode(std::string_view text) { return ClientUtilities::urlEncode(text); }
std::string CVUtils::base64EncodeData(std::span<const std::uint8_t> data) { return ClientUtilities::base64EncodeData(data); }
std::optional<std::string> CVUtils::JSONFragment(const CVJsonValue& value) { return ClientUtilities::JSONFragment(value); }
std::optional<CVJsonValue> CVUtils::JSONValue(std::string_view text) { return ClientUtilities::JSONValue(text); }

ConsoleLog& CVUtils::log()
{
    // Built on the first call, so it exists however early in the program's start a caller logs.
    static ConsoleLog instance;
    return instance;
}

bool CVUtils::openLog() { return log().isOpen(); }
void CVUtils::setOpenLog(bool open) { log().setOpen(open); }
void CVUtils::setPrefix(std::string_view prefix) { log().setPrefix(prefix); }
void CVUtils::outLogNil() { log().write(std::nullopt); }
void CVUtils::writeLog(std::string_view message) { log().write(message); }

std::string CVUtils::localizedString(std::string_view key, std::string_view defaultText)
{
    return ns::Bundle::main().localizedString(key, defaultText, "CVSocialLocalizable");
}
