/*
 * Plays the receiving application of an app-to-app exchange over the "mingle" URL scheme. Once
 * start() has published the scheme, the delegate passes incoming URLs to handle(), which treats
 * them as a request left on a pasteboard, a login carried in the URL itself, or a plain opening.
 * Requests are checked and recorded first, then answered by opening a URL whose scheme is the
 * caller's app id. Message dictionaries on the pasteboard are keyed by that app id in both
 * directions.
 */
#include "tools/mingle-peer/MinglePeerApp.h"

#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Pasteboard.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr const char* kContentType = "content";

class PeerDelegate : public ui::ApplicationDelegate {
public:
    explicit PeerDelegate(MinglePeerApp& peer)
        : m_peer(peer)
    {
    }
    bool openURL(ui::Application&, const std::string& url, const std::string&) override
    {
        m_peer.handle(url);
        return true;
    }

private:
    // Not owned: the peer must outlive any URL delivered through this delegate.
    MinglePeerApp& m_peer;
};

// A missing key and a value that is not text both give nullopt. Comparing the result with a
// literal therefore refuses both, without a separate test.
std::optional<std::string> textOf(const ns::Value& message, const char* key)
{
    const ns::Value* value = ns::find(message, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Checks the form, not the range: "-3" passes only with signedNumber, while "", "-" and "+3" fail.
// Any number of digits is accepted.
bool isDecimal(const std::string& text, bool signedNumber)
{
    std::size_t start = signedNumber && !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start)
        return false;
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The stored dictionary of a pasteboard, taken off it as the application's
// side does; nullopt when it holds none.
std::optional<ns::Value> takeStored(const std::shared_ptr<ui::Pasteboard>& pasteboard, std::string* problem)
{
    if (!pasteboard)
        return std::nullopt;
    std::optional<ns::Data> data = pasteboard->dataForPasteboardType(kContentType);
    if (!data || data->empty())
        return std::nullopt;
    // Cleared before the content is checked, so a malformed request is used up too and cannot be
    // taken for the next one.
    pasteboard->setData({}, kContentType);
    // The size test comes first because the comparison reads eight bytes. From here on a failure
    // sets *problem and returns a null value instead of nullopt, which tells the caller that
    // something was there but unusable.
    if (data->size() < 8 || std::string(data->begin(), data->begin() + 8) != "bplist00") {
        *problem = "not a binary property list";
        return ns::Value();
    }
    std::optional<ns::Value> list = ns::PropertyList::propertyListWithData(*data);
    if (!list || !list->is_object()) {
        *problem = "no dictionary";
        return ns::Value();
    }
    return list;
}

// "mingle://app/<id>/<rest>": the id and the rest.
std::optional<std::pair<std::string, std::string>> splitAppURL(const std::string& url)
{
    const std::string prefix = "mingle://app/";
    if (!url.starts_with(prefix))
        return std::nullopt;
    std::size_t slash = url.find('/', prefix.size());
    if (slash == std::string::npos || slash == prefix.size())
        return std::nullopt;
    return std::make_pair(url.substr(prefix.size(), slash - prefix.size()), url.substr(slash + 1));
}

// Replaces binary values by their size, so a thumb of 32768 bytes is recorded as {"dataBytes":
// 32768}. Only the top level is converted, and a message that is no dictionary passes through
// unchanged.
ns::Value forRecord(const ns::Value& message)
{
    if (!message.is_object())
        return message;
    ns::Value out = ns::Value::object();
    for (const auto& [key, value] : message.items())
        out[key] = value.is_binary() ? ns::Value { { "dataBytes", ns::dataOf(value).size() } } : value;
    return out;
}

}  // namespace

MinglePeerApp::MinglePeerApp(Options options)
    : m_options(std::move(options))
{
}

bool MinglePeerApp::start()
{
    // The application holds its delegate weakly, so this static keeps it alive after start()
    // returns. Another start() replaces it.
    static std::shared_ptr<PeerDelegate> delegate;
    delegate = std::make_shared<PeerDelegate>(*this);
    ui::Application::shared().setDelegate(delegate);
    // The information first: whoever sees the scheme answered may read it.
    auto information = ui::Pasteboard::pasteboardWithName("mingle_sdk_infomation", true);
    std::optional<std::string> bytes = ns::PropertyList::dataWithPropertyList(
        ns::Value { { "version", m_options.version } }, ns::PropertyList::Format::Binary);
    if (information && bytes)
        information->setData(ns::Data(bytes->begin(), bytes->end()), kContentType);
    // The result tells only whether the scheme was published; failing to store the version
    // information does not show in it.
    return ui::Application::shared().publishURLScheme("mingle");
}

void MinglePeerApp::handle(const std::string& url)
{
    auto parts = splitAppURL(url);
    if (!parts) {
        // Without an app id there is no scheme to answer on, so the URL is just recorded.
        record(url, ns::Value(), "not an app URL");
        return;
    }
    const auto& [appId, rest] = *parts;
    if (rest.starts_with("sendreq/"))
        handleSendReq(appId, url);
    else if (rest.starts_with("auth/"))
        handleAuthURL(appId, url);
    else
        record(url, ns::Value(), std::nullopt);  // only opened
}

void MinglePeerApp::handleSendReq(const std::string& appId, const std::string& url)
{
    std::string problem;
    std::optional<ns::Value> stored = takeStored(ui::Pasteboard::generalPasteboard(), &problem);
    // Tried only when the general pasteboard held nothing. Malformed data there counts as found
    // and is refused below, without a look at the second pasteboard.
    if (!stored)
        stored = takeStored(ui::Pasteboard::pasteboardWithName("mingle_data", false), &problem);
    if (!stored) {
        record(url, ns::Value(), "nothing on the pasteboard");
        return;
    }
    // After a problem the stored value is only a null placeholder, so no entry is looked up in it.
    const ns::Value* entry = problem.empty() ? ns::find(*stored, appId) : nullptr;
    if (problem.empty() && !entry)
        problem = "no entry for the app id";
    ns::Value message = entry ? *entry : ns::Value();
    if (problem.empty())
        problem = check(appId, message).value_or("");
    std::optional<std::string> refused = problem.empty() ? std::nullopt : std::optional(problem);
    // Recorded before the answer goes out, so the line is already in the file when the caller
    // reacts.
    record(url, message, refused);
    if (refused) {
        answerMessage(appId, -3);
        return;
    }
    // A login is answered in the URL, other commands through the pasteboard. The state goes back
    // as it came, or not at all if the request had none.
    if (textOf(message, "command") == "1030")
        answerLogin(appId, textOf(message, "state"));
    else
        answerMessage(appId, m_options.shareResult);
}

void MinglePeerApp::handleAuthURL(const std::string& appId, const std::string& url)
{
    std::optional<std::string> state;
    std::size_t question = url.find('?');
    // With several state parameters the last one counts. "state=" gives an empty state, which is
    // still sent back, unlike a missing one.
    for (const std::string& piece : ns::split(question == std::string::npos ? "" : url.substr(question + 1), "&"))
        if (piece.starts_with("state="))
            state = ns::percentUnescape(piece.substr(6));
    std::optional<std::string> refused = checkRegistration(appId);
    record(url, ns::Value(), refused);
    // A refused login URL gets no answer, whereas a refused pasteboard request is answered with
    // -3.
    if (!refused)
        answerLogin(appId, state);
}

// Returns the first problem found, or nullopt when the message is accepted. The fields common to
// all commands and the registration come first, then the rules of the single command.
std::optional<std::string> MinglePeerApp::check(const std::string& appId, const ns::Value& message) const
{
    if (!message.is_object())
        return "the entry is no dictionary";
    for (const auto& [key, value] : message.items())
        if (!value.is_string() && !value.is_binary())
            return "value of " + key + " is neither text nor data";
    std::optional<std::string> command = textOf(message, "command");
    if (!command || !isDecimal(*command, false))
        return "no command";
    if (textOf(message, "sdkver") != "1.4.3")
        return "unknown sdk version";
    if (textOf(message, "returnFromApp") != "0")
        return "a request must not be a return";
    std::optional<std::string> result = textOf(message, "result");
    if (!result || !isDecimal(*result, true))
        return "no result";
    if (auto problem = checkRegistration(appId))
        return problem;
    // A missing field is within its limit, so required fields are tested separately. Length counts
    // UTF-16 units: a character outside the basic plane takes two, so 256 of them fill a title
    // limit of 512.
    auto within = [&](const char* key, std::size_t limit) {
        std::optional<std::string> text = textOf(message, key);
        return !text || ns::utf16Length(*text) <= limit;
    };
    if (*command == "1010" || *command == "1020") {
        std::optional<std::string> scene = textOf(message, "scene");
        if (!scene || (*scene != "0" && *scene != "1" && *scene != "2"))
            return "no scene";
    }
    if (*command == "1020") {
        std::optional<std::string> title = textOf(message, "title");
        if (!title || title->empty() || !within("title", 10240))
            return "text message without a text of 1 to 10240 characters";
        return std::nullopt;
    }
    if (*command == "1010") {
        std::optional<std::string> kind = textOf(message, "objectType");
        // The size test keeps out values such as "20", whose first digit alone would pass.
        if (!kind || kind->size() != 1 || (*kind)[0] < '2' || (*kind)[0] > '8')
            return "media message without a known object type";
        if (!within("title", 512) || !within("description", 1024) || !within("mediaUrl", 10240))
            return "media message over a limit";
        // The thumb is optional; exactly 32768 bytes still pass.
        if (const ns::Value* thumb = ns::find(message, "thumbData"); thumb && ns::dataOf(*thumb).size() > 32768)
            return "thumb over 32768 bytes";
        return std::nullopt;
    }
    if (*command == "1030") {
        std::optional<std::string> scope = textOf(message, "scope");
        if (!scope || scope->empty() || !within("scope", 1024) || !within("state", 1024))
            return "login without a scope";
        return std::nullopt;
    }
    return "command " + *command + " is not sent by an application";
}

// Reads the registration without clearing it, so it serves later requests as well. A missing
// pasteboard, an unreadable list and an incomplete entry all end in the same refusal. The entry
// must also repeat, as its appID, the id it is stored under.
std::optional<std::string> MinglePeerApp::checkRegistration(const std::string& appId) const
{
    auto pasteboard = ui::Pasteboard::pasteboardWithName("mingle_register", false);
    std::optional<ns::Data> data = pasteboard ? pasteboard->dataForPasteboardType(kContentType) : std::nullopt;
    std::optional<ns::Value> all = data ? ns::PropertyList::propertyListWithData(*data) : std::nullopt;
    const ns::Value* entry = all && all->is_object() ? ns::find(*all, appId) : nullptr;
    if (!entry || !entry->is_object() || textOf(*entry, "appID") != appId || !textOf(*entry, "firstLaunchTime"))
        return "the app is not registered";
    return std::nullopt;
}

void MinglePeerApp::answerMessage(const std::string& appId, int result)
{
    ns::Value answer = { { "command", std::to_string(m_options.answerCommand) }, { "result", std::to_string(result) },
        { "returnFromApp", "1" }, { "sdkver", m_options.version } };
    if (m_options.answerCommand == 2010) {
        answer["language"] = "zh_CN";
        answer["country"] = "CN";
    }
    std::optional<std::string> bytes =
        ns::PropertyList::dataWithPropertyList(ns::Value { { appId, answer } }, ns::PropertyList::Format::Binary);
    if (bytes)
        ui::Pasteboard::generalPasteboard()->setData(ns::Data(bytes->begin(), bytes->end()), kContentType);
    // Opened after the answer is stored, since the caller looks for it once its URL arrives.
    ui::Application::shared().openURL(appId + "://platformId=mingle");
}

void MinglePeerApp::answerLogin(const std::string& appId, const std::optional<std::string>& state)
{
    // A denied login uses the same URL, with "authdeny" in place of the code. Escaping keeps
    // characters such as & and = in the values from being read as query separators.
    std::string url = appId + "://oauth?code="
        + (m_options.denyLogin ? std::string("authdeny") : ns::percentEscape(m_options.authCode, {}, "&=+#?/"));
    if (state)
        url += "&state=" + ns::percentEscape(*state, {}, "&=+#?/");
    ui::Application::shared().openURL(url);
}

void MinglePeerApp::record(
    const std::string& url, const ns::Value& message, const std::optional<std::string>& refused) const
{
    if (m_options.recordFile.empty())
        return;
    // "message" is present even when there was none, then as null; "refused" appears only on a
    // refusal.
    ns::Value line = { { "url", url }, { "message", forRecord(message) } };
    if (refused)
        line["refused"] = *refused;
    std::optional<std::string> json = ns::JsonSerialization::dataWithJSONObject(line);
    if (!json)
        return;
    // Appends one JSON object a line. The temporary stream closes at the end of the statement,
    // which writes the line out before record() returns.
    std::ofstream(m_options.recordFile, std::ios::app) << *json << "\n";
}
