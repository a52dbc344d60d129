/*
 * Holds the stateless helpers between the push client's values and the service's wire format.
 * Outgoing, tags are cut and joined and parameters become a JSON POST; incoming, handleResponse
 * sorts body, transport error and status into a reply, an error or both. Failures use one error
 * domain, whose codes callers pass on. The log helpers work on copies, so shortening values never
 * alters what is sent.
 */
#include "push/CVPTools.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "push/CVPCoreData.h"
#include "push/CVPushUtils.h"
#include "social/platforms/DeviceDescription.h"

std::string CVPTools::deviceIDAdverString() { return DeviceDescription::advertisingIdentifierString(); }

std::optional<std::string> CVPTools::tokenStringWithData(const ns::Data& token)
{
    if (token.empty()) {
        CVPushUtils::outLog("error,tokenStringWithData, token inValid! [%ld]", long(token.size()));
        return std::nullopt;
    }
    return ns::hexEncode(token.data(), token.size());
}

std::string CVPTools::sdkVersionString() { return ns::format("%@(%@.idfa)", "1.2.2", "7d89f60"); }

// Twenty characters of three bytes each, 60 bytes in all, become sixteen characters in 48 bytes,
// because a seventeenth would pass 50 bytes.
std::string CVPTools::subTagString(std::string_view tag)
{
    const std::string bytes = CVPushUtils::subString(tag, kMaxTagLength).value_or("");
    return ns::utf16SubstringTo(bytes, kMaxTagLength);
}

std::optional<std::string> CVPTools::getStringWithTags(const ns::Value& tags)
{
    std::vector<std::string> taken;
    auto take = [&](const std::string& tag) {
        // Tested on the uncut tag, so a comma beyond the length limit refuses it too. One refused
        // tag refuses the whole array, not just itself.
        if (tag.find(',') != std::string::npos) {
            CVPushUtils::outLog("error,tag [%@] holds a comma", tag);
            return false;
        }
        taken.push_back(subTagString(tag));
        return true;
    };
    if (tags.is_string()) {
        if (!take(tags.get<std::string>()))
            return std::nullopt;
    } else if (tags.is_array()) {
        for (const ns::Value& tag : tags) {
            if (!tag.is_string())
                continue;
            // Counts the tags taken, not the elements seen, so skipped elements use up no room. Of
            // 70 strings the first 64 are kept and the rest are not looked at.
            if (taken.size() == kMaxTags) {
                CVPushUtils::outLog("error,your number tag is over 64 [%ld]!we ignore left tags", long(tags.size()));
                break;
            }
            if (!take(tag.get<std::string>()))
                return std::nullopt;
        }
    } else {
        CVPushUtils::outLog("tagClass is error [%@]", tags.type_name());
        return std::nullopt;
    }
    return ns::join(taken, ",");
}

std::vector<std::string> CVPTools::getTagsWithString(std::string_view tags)
{
    std::vector<std::string> parts;
    // Empty parts are dropped, so an empty string gives an empty list and "a,,b" gives a and b.
    for (std::string& part : ns::split(tags, ",")) {
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    return parts;
}

void CVPTools::resetAllData()
{
    // Clearing comes first so that sync works on the emptied data.
    CVPCoreData::sharedInstance().clearAllData();
    CVPCoreData::sharedInstance().sync();
}

ns::Error CVPTools::errorWithType(long code, std::string_view reason)
{
    // Without a reason the error carries only its code; otherwise the same text serves as
    // description and failure reason.
    if (reason.empty())
        return ns::Error(kErrorDomain, code);
    return ns::Error(kErrorDomain, code,
                     { { ns::Error::kDescriptionKey, std::string(reason) }, { ns::Error::kFailureReasonKey, std::string(reason) } });
}

std::optional<net::URLRequest> CVPTools::requestWithUrl(std::string_view url, const CVJsonValue& parameters)
{
    std::optional<net::URL> target = net::URL::fromString(url);
    // Empty parameters count as missing, so "{}" is never sent.
    std::optional<std::string> body = parameters.empty() ? std::nullopt : CVPushUtils::JSONFragment(parameters);
    if (url.empty() || !target || !body) {
        CVPushUtils::outLog("requestWithUrl:url or parameters nil");
        return std::nullopt;
    }
    net::URLRequest request(*target, net::URLRequest::ReloadIgnoringLocalCacheData, 60);
    request.setHTTPMethod("POST");
    request.setValue("application/json;charset=utf-8", "Content-type");
    request.setHTTPBody(ns::Data(body->begin(), body->end()));
    return request;
}

CVPTools::Outcome CVPTools::handleResponse(const std::optional<std::string>& body,
                                           const std::optional<ns::Error>& transportError, long statusCode)
{
    // The transport error matters only when there is no text to read; with a body, the body
    // decides.
    if (!body || body->empty()) {
        if (transportError)
            return { std::nullopt, transportError };
        CVPushUtils::outLog("error,responseString nil,error nil?");
        return { std::nullopt, errorWithType(0) };
    }
    Outcome outcome;
    // The reply is kept even when an error is set below, so callers can log it or read its other
    // fields.
    outcome.reply = CVPushUtils::JSONValue(*body);
    if (!outcome.reply || !outcome.reply->is_object()) {
        CVPushUtils::outLog("responseDic is [%@]", outcome.reply ? outcome.reply->type_name() : "nil");
        outcome.error = errorWithType(1);
    } else if (!CVPushUtils::getStringFromDictionary(*outcome.reply, "success").empty()) {
        // an answer
    } else if (auto errors = outcome.reply->find("errors"); errors != outcome.reply->end()) {
        // An object under "errors" travels whole in the error, a string becomes its description,
        // and other kinds leave just code 2.
        if (errors->is_object())
            outcome.error = ns::Error(kErrorDomain, 2, ns::Value(*errors));
        else if (errors->is_string())
            outcome.error = errorWithType(2, errors->get<std::string>());
        else
            outcome.error = errorWithType(2);
    } else {
        CVPushUtils::outLog("responseDic didn't find success or errors [%@]", redactedForLog(*outcome.reply));
        outcome.error = errorWithType(1);
    }
    // Checked last and only when no error is set, so an "errors" answer with status 400 stays
    // error 2, while a "success" with status 500 becomes error 1.
    if (!outcome.error && (statusCode < 200 || statusCode > 299))
        outcome.error = errorWithType(1, ns::format("HTTP status %ld", statusCode));
    return outcome;
}

std::string CVPTools::redactedToken(std::string_view token)
{
    // Up to six characters nothing is shown, since the prefix would be the whole token: "abcdef"
    // gives "…", "abcdef12" gives "abcdef…".
    return token.size() <= 6 ? std::string("…") : std::string(token.substr(0, 6)) + "…";
}

std::string CVPTools::redactedForLog(const CVJsonValue& body)
{
    // A copy, because callers go on to send the original. Listed strings keep a short prefix;
    // other values, such as numeric coordinates, are replaced entirely.
    CVJsonValue shown = body;
    static const char* const secretKeys[] = { "device_token", "oid", "idfa", "idfv", "unique_id", "lng", "lat" };
    auto redact = [](CVJsonValue& object) {
        if (!object.is_object())
            return;
        for (const char* key : secretKeys) {
            auto found = object.find(key);
            if (found != object.end())
                *found = found->is_string() ? redactedToken(found->get<std::string>()) : "…";
        }
    };
    redact(shown);
    // `redact` looks at one level only, so the nested header needs its own pass.
    if (auto header = shown.find("header"); header != shown.end())
        redact(*header);
    return CVPushUtils::JSONFragment(shown).value_or("");
}
