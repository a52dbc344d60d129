/*
 * Hands requests and replies to Mingle and turns what comes back into delegate calls. A send
 * either stores a record on the pasteboard through AppCommunicate or, for a payment and for a
 * login where isiOS7plus holds, puts its fields in the URL itself; a login, message or payment
 * also notes which answer it expects before that URL is opened. handleOpenURL sorts an incoming
 * URL into the login, payment or pasteboard path, and the answer has to match the noted wait to
 * reach the delegate. The methods share one State, and registerApp has to come first, since its
 * app id goes into the outgoing URLs and is the scheme of the answers.
 */
#include "social/platforms/MGApi.h"

#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "social/platforms/AppCommunicate.h"
#include "social/platforms/MMApiRegister.h"
#include "social/platforms/MingleApiUtil.h"
#include "social/platforms/NSStringURLArgumentsAdditions.h"

using NSStringURLArgumentsAdditions::gtm_stringByEscapingForURLArgument;

namespace {

// What the hand-over under way waits for.
enum class Awaiting { Nothing, MessageAnswer, AuthAnswer, PayAnswer };

// Holds one wait at a time: a new login, message or payment replaces the kind and the login state
// noted for the one before it.
struct State {
    std::string appId;
    std::optional<std::string> account;
    Awaiting awaiting { Awaiting::Nothing };
    std::string authState;  // the state the login request sent
};

// Built on first use and shared by the class methods, as MGApi keeps no instance. registeredAppId
// and conversationAccount return references into it, so the text a caller holds that way changes
// with later calls.
State& state()
{
    static State s;
    return s;
}

// Rewrites authState along with the kind, so a message or payment clears the state left by an
// earlier login.
void awaitAnswer(Awaiting kind, const MGText& authState = std::nullopt)
{
    state().awaiting = kind;
    state().authState = authState.value_or("");
}

// No URL counts as a failed opening, which lets callers pass the result of packResp or
// getMingleUrl straight in.
bool open(const std::optional<std::string>& url) { return url && ui::Application::shared().openURL(*url); }

std::string queryOf(const std::string& url)
{
    std::size_t question = url.find('?');
    if (question == std::string::npos)
        return {};
    std::size_t end = url.find('#', question);
    return url.substr(question + 1, end == std::string::npos ? std::string::npos : end - question - 1);
}

// nullopt marks a missing key; a key that is present with an empty value gives an empty text.
MGText valueFor(const std::map<std::string, std::string>& params, const char* key)
{
    auto it = params.find(key);
    if (it == params.end())
        return std::nullopt;
    return it->second;
}

// The answer belongs to the login we sent: same state (none sent, none back).
bool isOurLogin(const MGText& returnedState)
{
    return state().awaiting == Awaiting::AuthAnswer && returnedState.value_or("") == state().authState;
}

// Callers check the delegate for null and match the answer to the wait before they come here.
bool deliverResp(const std::shared_ptr<BaseResp>& response, MGApiDelegate* delegate)
{
    // Cleared before the call, so that a delegate which starts a new request inside onResp keeps
    // the wait that request sets.
    state().awaiting = Awaiting::Nothing;
    delegate->onResp(response);
    return true;
}

}  // namespace

bool MGApi::registerApp(std::string_view appId) { return registerApp(appId, std::nullopt); }

bool MGApi::registerApp(std::string_view appId, const std::optional<std::string>& description)
{
    if (appId.empty())
        return false;
    // Kept even when the registration on the pasteboard then returns false.
    state().appId = std::string(appId);
    return MMApiRegister::registerApp(appId, description);
}

const std::string& MGApi::registeredAppId() { return state().appId; }

bool MGApi::isMGAppInstalled()
{
    std::optional<std::string> url = MingleApiUtil::getMingleUrl(state().appId);
    return url && ui::Application::shared().canOpenURL(*url);
}

bool MGApi::isMGAppSupportApi() { return MingleApiUtil::isMGAppSupportApi(); }

std::string MGApi::getMGAppInstallUrl() { return "https://store.brenmoor.example/cn/app/id414478124?mt=8"; }

std::string MGApi::getApiVersion() { return kApiVersion; }

bool MGApi::openMGApp()
{
    // The account belongs to the conversation Mingle last named; opening Mingle without a message
    // drops it.
    state().account.reset();
    return open(MingleApiUtil::getMingleUrl(state().appId));
}

std::optional<std::string> MGApi::packReq(const BaseReq& request)
{
    AppCommunicateData record;
    record.setConversationAccount(state().account);
    if (!record.ReqToData(request) || !AppCommunicate::setAppCommunicateData(record, state().appId))
        return std::nullopt;
    // Forgotten only once the record is stored: a request that could not be packed leaves the
    // account for the next attempt.
    state().account.reset();
    return MingleApiUtil::getMingleUrl(state().appId, "sendreq/?");
}

std::optional<std::string> MGApi::packResp(const BaseResp& response)
{
    AppCommunicateData record;
    record.setConversationAccount(state().account);
    record.setReturnFromApp(true);
    record.setResult(response.errCode);
    if (!record.RespToData(response) || !AppCommunicate::setAppCommunicateData(record, state().appId))
        return std::nullopt;
    state().account.reset();
    return MingleApiUtil::getMingleUrl(state().appId, "sendresp/?");
}

bool MGApi::sendReq(const BaseReq* request)
{
    if (!request)
        return false;
    // Packed before the wait is noted, so a request that fails here leaves an earlier wait as it
    // was.
    std::optional<std::string> url = packReq(*request);
    if (!url)
        return false;
    // Other request classes are opened as well but leave the current wait untouched.
    if (auto* login = dynamic_cast<const SendAuthReq*>(request))
        awaitAnswer(Awaiting::AuthAnswer, login->state);
    else if (dynamic_cast<const SendMessageToMGReq*>(request))
        awaitAnswer(Awaiting::MessageAnswer);
    return open(url);
}

bool MGApi::sendResp(const BaseResp* response)
{
    if (!response)
        return false;
    // A reply expects no answer, so the wait is not changed.
    return open(packResp(*response));
}

bool MGApi::safeSendReq(const BaseReq* request)
{
    // dynamic_cast gives null for a null request, so that case falls through to the final false,
    // as does any class other than these two.
    if (auto* login = dynamic_cast<const SendAuthReq*>(request))
        return auth(login);
    if (auto* payment = dynamic_cast<const PayReq*>(request))
        return pay(payment);
    return false;
}

bool MGApi::auth(const SendAuthReq* request)
{
    if (!request)
        return false;
    std::optional<std::string> url;
    // On this branch scope and state travel in the URL and the pasteboard is not written; the
    // other branch stores the whole request as packReq does for messages.
    if (MingleApiUtil::isiOS7plus()) {
        if (!request->scope || request->scope->empty())
            return false;
        url = MingleApiUtil::getMingleUrl(state().appId,
            "auth/?scope=" + gtm_stringByEscapingForURLArgument(*request->scope)
                + "&state=" + gtm_stringByEscapingForURLArgument(request->state.value_or("")));
        // packReq does this itself on the other branch.
        state().account.reset();
    } else {
        url = packReq(*request);
    }
    if (!url)
        return false;
    // Noted before Mingle is opened, so the state is already in place when the answer is compared
    // with it.
    awaitAnswer(Awaiting::AuthAnswer, request->state);
    return open(url);
}

bool MGApi::pay(const PayReq* request)
{
    if (!request)
        return false;
    // The five texts are dereferenced below without another test, so each has to be set and
    // non-empty here. timeStamp is a plain number and is sent as it is, 0 included.
    for (const MGText* field :
        { &request->package, &request->partnerId, &request->prepayId, &request->sign, &request->nonceStr })
        if (!*field || (*field)->empty())
            return false;
    std::optional<std::string> url = MingleApiUtil::getMingleUrl(state().appId,
        "pay/?nonceStr=" + gtm_stringByEscapingForURLArgument(*request->nonceStr)
            + "&package=" + gtm_stringByEscapingForURLArgument(*request->package)
            + "&partnerId=" + gtm_stringByEscapingForURLArgument(*request->partnerId)
            + "&prepayId=" + gtm_stringByEscapingForURLArgument(*request->prepayId)
            + "&timeStamp=" + std::to_string(request->timeStamp)
            + "&sign=" + gtm_stringByEscapingForURLArgument(*request->sign) + "&signType=SHA1");
    // The payment URL carries no account, and the held one is dropped even when no URL could be
    // made.
    state().account.reset();
    if (!url)
        return false;
    awaitAnswer(Awaiting::PayAnswer);
    return open(url);
}

std::map<std::string, std::string> MGApi::parseURLParams(std::string_view query)
{
    std::map<std::string, std::string> params;
    // For "a=1&b&a=x%20y=z" the piece "b" is skipped and the second "a" replaces the first,
    // leaving a = "x y=z": only the first "=" divides a piece.
    for (std::string_view piece : ns::split(query, "&")) {
        std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::optional<std::string> key = ns::percentUnescape(piece.substr(0, equals));
        std::optional<std::string> value = ns::percentUnescape(piece.substr(equals + 1));
        if (key && value)
            params[*key] = *value;
    }
    return params;
}

bool MGApi::handleAuthOpenUrl(const std::string& url, MGApiDelegate* delegate)
{
    // Repeats the tests of handleOpenURL because this method is public and can be called directly.
    if (!delegate || state().appId.empty() || !url.starts_with(state().appId + "://oauth"))
        return false;
    std::map<std::string, std::string> params = parseURLParams(queryOf(url));
    auto response = std::make_shared<SendAuthResp>();
    MGText code = valueFor(params, "code");
    // Three outcomes: no code gives -1, the word "authdeny" gives -4 and leaves response->code
    // unset, and any other code gives 0 and is passed on.
    if (!code) {
        response->errCode = MGErrCodeCommon;
    } else if (*code == "authdeny") {
        response->errCode = MGErrCodeAuthDeny;
    } else {
        response->errCode = MGSuccess;
        response->code = code;
    }
    response->errStr = valueFor(params, "reason");
    response->state = valueFor(params, "state");
    response->lang = valueFor(params, "lang");
    response->country = valueFor(params, "country");
    // Applies to refusals and errors too: an answer with the wrong state never reaches the
    // delegate, and the wait stays. A missing state equals an empty one.
    if (!isOurLogin(response->state))
        return false;
    return deliverResp(response, delegate);
}

bool MGApi::handlePayOpenUrl(const std::string& url, MGApiDelegate* delegate)
{
    std::string prefix = state().appId + "://pay/";
    // A URL that ends right after "pay/" carries no answer and is refused.
    if (!delegate || state().appId.empty() || !url.starts_with(prefix) || url.size() <= prefix.size())
        return false;
    if (state().awaiting != Awaiting::PayAnswer)
        return false;
    std::map<std::string, std::string> params = parseURLParams(queryOf(url));
    auto response = std::make_shared<PayResp>();
    response->returnKey = valueFor(params, "returnKey");
    if (MGText ret = valueFor(params, "ret"))
        response->errCode = ns::intValue(ns::Value(*ret));
    response->errStr = valueFor(params, "notifyStr");
    return deliverResp(response, delegate);
}

bool MGApi::handleOpenURL(const std::string& url, MGApiDelegate* delegate)
{
    if (!delegate)
        return false;
    std::string prefix = state().appId + "://";
    if (!state().appId.empty() && url.starts_with(prefix + "oauth"))
        return handleAuthOpenUrl(url, delegate);
    // The 4 is the length of "pay/", the same bound as in handlePayOpenUrl. A URL that ends there
    // goes on to the isAppOpenUrl test instead.
    if (!state().appId.empty() && url.starts_with(prefix + "pay/") && url.size() > prefix.size() + 4)
        return handlePayOpenUrl(url, delegate);
    if (!MingleApiUtil::isAppOpenUrl(url, state().appId))
        return false;
    std::optional<AppCommunicateData> message = AppCommunicate::appCommunicateDataForAppID(state().appId);
    if (!message)
        return false;
    // The message's account is carried on our next message: only a message
    // that passed its checks may set it, never a refused forgery.
    switch (message->command()) {
    case AppCommunicateData::kMediaMessage:
    case AppCommunicateData::kGetMessageRequest:
    case AppCommunicateData::kLaunchRequest: {
        // Requests are started by Mingle, so they need no wait of ours and do not end one.
        std::shared_ptr<BaseReq> request = message->DataToReq();
        if (!request)
            return false;
        state().account = message->conversationAccount();
        delegate->onReq(request);
        return true;
    }
    case AppCommunicateData::kSendMessageAnswer:
    case AppCommunicateData::kSendMessageAnswerShort: {
        std::shared_ptr<BaseResp> response = message->DataToResp();
        if (!response || state().awaiting != Awaiting::MessageAnswer)
            return false;
        state().account = message->conversationAccount();
        return deliverResp(response, delegate);
    }
    case AppCommunicateData::kAuthAnswer: {
        std::shared_ptr<BaseResp> response = message->DataToResp();
        MGText returnedState;
        // BaseResp has no state member, so the state is read from the property list; one that is
        // not a string counts as missing.
        if (const ns::Value* value = ns::find(*message->propertList(), "state"); value && value->is_string())
            returnedState = value->get<std::string>();
        if (!response || !isOurLogin(returnedState))
            return false;
        state().account = message->conversationAccount();
        return deliverResp(response, delegate);
    }
    default: state().account = message->conversationAccount(); return true;
    }
}

const std::optional<std::string>& MGApi::conversationAccount() { return state().account; }

bool MGApi::isAwaitingAnswer() { return state().awaiting != Awaiting::Nothing; }

// Assigns over the same object, so references handed out earlier stay valid and read as empty.
void MGApi::reset() { state() = State {}; }
