/*
 * Turns loosely typed JSON and text into plain values and fronts a few platform services. The
 * dictionary readers look a key up through one helper and answer with a default, not an error,
 * when the value is missing or unsuitable. The integer reader accepts a text only after the same
 * whole-number check that callers can use themselves. Much of the rest forwards to
 * ClientUtilities, DeviceDescription or the application object. The one state kept here is the
 * diagnostic log, created at first use and shared by its switches and writers.
 */
#include "push/CVPushUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/TypeName.h"
#include "platform/graphics/RasterContext.h"
#include "platform/security/Random.h"
#include "platform/services/StoreProductSheet.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "social/platforms/ClientUtilities.h"
#include "social/platforms/ConsoleLog.h"
#include "social/platforms/DeviceDescription.h"

#include <cmath>
#include <cstdlib>

namespace {

// Returns a pointer into the caller's dictionary, so it must not outlive it or a change to it. A
// key holding JSON null still gives a pointer; nullptr means no dictionary, an empty key or no
// such key.
const CVJsonValue* member(const CVJsonValue& dictionary, std::string_view key)
{
    if (!dictionary.is_object() || key.empty())
        return nullptr;
    auto found = dictionary.find(std::string(key));
    return found == dictionary.end() ? nullptr : &*found;
}

// Returns a view of the same characters without copying, so the source text must outlive the
// result. A text of blanks alone becomes empty.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Skips digits; false when there are none.
bool skipDigits(std::string_view text, std::size_t& at)
{
    // `at` moves past the digits even when the caller ignores the result; comparing it with the
    // start tells whether there were any.
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at > start;
}

std::string viewDescription(const ui::View& view)
{
    const std::string type = ns::typeName(typeid(view));
    const ui::Rect frame = view.frame();
    return ns::format("<%@; frame = (%g %g; %g %g)>", type, frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
}

}  // namespace

std::string CVPushUtils::md5Value(std::string_view text) { return DeviceDescription::md5Value(text); }

std::string CVPushUtils::getStringFromDictionary(const CVJsonValue& dictionary, std::string_view key)
{
    const CVJsonValue* value = member(dictionary, key);
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return value->get<std::string>();
    return ns::description(ns::Value(*value));
}

long long CVPushUtils::getIntergerFromDictionary(const CVJsonValue& dictionary, std::string_view key)
{
    const CVJsonValue* value = member(dictionary, key);
    if (!value)
        return kNoInteger;
    if (value->is_number_integer())
        return value->get<long long>();
    if (value->is_number_unsigned())
        return (long long)std::min<std::uint64_t>(value->get<std::uint64_t>(), std::uint64_t(LLONG_MAX));
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Drops the fraction, so 3.9 gives 3 and -3.9 gives -3. The clamp comes before the cast
        // because converting a double outside the range of long long is undefined; NaN and the
        // infinities cannot be clamped usefully and give kNoInteger.
        return std::isfinite(number) ? (long long)std::clamp(number, -9.2e18, 9.2e18) : kNoInteger;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    // " 42 " passes the check and is trimmed again before conversion, giving 42; "4.2" and "42px"
    // fail it and give kNoInteger.
    if (value->is_string() && isPureInt(value->get_ref<const std::string&>()))
        return ns::integerValue(ns::Value(std::string(trimmed(value->get_ref<const std::string&>()))));
    return kNoInteger;
}

CVJsonValue CVPushUtils::getDictionaryFromDictionary(const CVJsonValue& dictionary, std::string_view key)
{
    const CVJsonValue* value = member(dictionary, key);
    return value && value->is_object() ? *value : CVJsonValue::object();
}

// "a=1&b=2&c" gives a and b with the texts "1" and "2"; "c" has one piece and is skipped, as is
// "a=b=c" with three. Values stay texts, a pair with a broken escape is left out, and a repeated
// key keeps its last value.
CVJsonValue CVPushUtils::dictionaryWithQueryString(std::string_view query)
{
    CVJsonValue dictionary = CVJsonValue::object();
    for (const std::string& part : ns::split(query, "&")) {
        std::vector<std::string> pieces = ns::split(part, "=");
        if (pieces.size() != 2)
            continue;
        std::optional<std::string> key = ns::percentUnescape(pieces[0]);
        std::optional<std::string> value = ns::percentUnescape(pieces[1]);
        if (key && value)
            dictionary[*key] = *value;
    }
    return dictionary;
}

std::string CVPushUtils::queryStringWithDictionary(const CVJsonValue& dictionary)
{
    std::string query;
    if (!dictionary.is_object())
        return query;
    for (auto entry = dictionary.begin(); entry != dictionary.end(); ++entry) {
        if (!query.empty())
            query += '&';
        // urlEncode takes text, so a number or other value is first put in its text form; a string
        // is taken directly.
        const std::string value = entry->is_string() ? entry->get<std::string>() : ns::description(ns::Value(*entry));
        query += entry.key() + "=" + urlEncode(value);
    }
    return query;
}

std::optional<std::string> CVPushUtils::subString(std::string_view text, std::size_t bytesLength)
{
    return ClientUtilities::subString(text, bytesLength);
}

// " -42 " passes; "", "+" and "4 2" do not. This checks the form alone, not whether the number
// fits an integer type.
bool CVPushUtils::isPureInt(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return skipDigits(text, at) && at == text.size();
}

// Accepts an optional sign, digits with an optional point, then an optional exponent. "1.", ".5"
// and "-2e5" pass; "." fails for want of a digit on either side.
bool CVPushUtils::isPureFloat(std::string_view text)
{
    text = trimmed(text);
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    bool digits = skipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        // skipDigits must stand first: with the operands swapped, "1.5" would already have its
        // digit from the 1, the 5 would not be skipped, and the end check would reject the text.
        digits = skipDigits(text, at) || digits;
    }
    if (!digits)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        // An exponent mark needs digits after it, so "2e" and "2e+" fail.
        if (!skipDigits(text, at))
            return false;
    }
    return at == text.size();
}

std::string CVPushUtils::urlEncode(std::string_view text) { return ClientUtilities::urlEncode(text); }
std::optional<std::string> CVPushUtils::urlDecode(std::string_view text) { return ns::percentUnescape(text); }
std::string CVPushUtils::base64Encode(std::string_view text)
{
    return base64EncodeData(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
std::string CVPushUtils::base64EncodeData(std::span<const std::uint8_t> data) { return ClientUtilities::base64EncodeData(data); }

long long CVPushUtils::getRand(long long min, long long max)
{
    // Without this return, min 5 and max 3 would wrap to a huge unsigned span and give results far
    // above min.
    if (max < min)
        return min;
    const unsigned long long span = (unsigned long long)(max - min) + 1;
    const unsigned long long random = sec::Random::uint32();
    // For 1 to 6 the span is 6, so a random 13 leaves 1 and gives 2; remainders 0 and 5 give the
    // two ends.
    return min + (long long)(span == 0 ? random : random % span);
}

// Starts with the subviews; `view` itself gets no line.
void CVPushUtils::printViewHierarchy(const ui::View& view, int depth) { printViews(view.subviews(), depth); }

void CVPushUtils::printViews(const std::vector<std::shared_ptr<ui::View>>& views, int depth)
{
    std::string indent;
    // A depth of 4 gives "|-|-". Each level adds 2, so the pattern continues unbroken from one
    // level to the next.
    for (int i = 0; i < depth; ++i)
        indent += i % 2 == 0 ? '|' : '-';
    for (const auto& view : views) {
        ns::log(indent + viewDescription(*view));
        // Each call ends with a blank line, so recursing into a view without subviews would add
        // one for every leaf.
        if (!view->subviews().empty())
            printViews(view->subviews(), depth + 2);
    }
    ns::log("");
}

// `base` is drawn first so that `image` covers it. `image` keeps its own size, and what reaches
// beyond `base` falls outside the canvas. An empty image comes back when no canvas can be made.
ui::Image CVPushUtils::addImage(const ui::Image& image, const ui::Image& base)
{
    const ui::Size size = base.size();
    std::unique_ptr<cg::RasterContext> canvas = cg::RasterContext::make(size, ui::Screen::main().scale());
    if (!canvas)
        return {};
    base.drawInRect(*canvas, { { 0, 0 }, size });
    image.drawInRect(*canvas, { { 0, 0 }, image.size() });
    return ui::Image(canvas->image());
}

std::optional<std::string> CVPushUtils::getBundleRes(std::string_view resource, std::string_view bundleName)
{
    std::optional<std::filesystem::path> path
        = ns::Bundle::main().pathForResource(resource, {}, std::string(bundleName) + ".bundle");
    if (!path)
        return std::nullopt;
    return path->string();
}

bool CVPushUtils::canOpenUrl(std::string_view url) { return ui::Application::shared().canOpenURL(std::string(url)); }
bool CVPushUtils::openUrl(std::string_view url) { return ui::Application::shared().openURL(std::string(url)); }
bool CVPushUtils::makingACall(std::string_view number) { return openUrl(ns::format("tel://%@", number)); }

// `completion` may be empty. When set, it runs once, before this function returns, so the caller
// must be ready for it at the time of the call.
void CVPushUtils::presentStoreProductForApp(std::string_view identifier, const ui::ViewController&,
    std::function<void(bool, const std::optional<ns::Error>&)> completion)
{
    auto& sheet = svc::StoreProductSheet::shared();
    if (!sheet.isAvailable()) {
        if (completion)
            completion(false,
                ns::Error::make(
                    ns::Error::kCocoaDomain, kStoreUnavailableError, "The store is not available on this device."));
        return;
    }
    sheet.present(std::string(identifier), [] {});
    if (completion)
        completion(true, std::nullopt);
}

std::optional<std::string> CVPushUtils::JSONFragment(const CVJsonValue& value) { return ClientUtilities::JSONFragment(value); }
std::optional<CVJsonValue> CVPushUtils::JSONValue(std::string_view text) { return ClientUtilities::JSONValue(text); }

// A local static is built once, at the first call, even if several threads arrive together. Inside
// this class a plain `log` means this function, hence the ns:: on the system log calls above.
ConsoleLog& CVPushUtils::log()
{
    static ConsoleLog instance;
    return instance;
}

// outLog asks this before formatting, so a closed log saves the formatting, though the arguments
// are still evaluated.
bool CVPushUtils::openLog() { return log().isOpen(); }
void CVPushUtils::setOpenLog(bool open) { log().setOpen(open); }
void CVPushUtils::setPrefix(std::string_view prefix) { log().setPrefix(prefix); }
void CVPushUtils::outLogNil() { log().write(std::nullopt); }
void CVPushUtils::writeLog(std::string_view message) { log().write(message); }
