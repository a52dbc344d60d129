/*
 * Turns request text into checked fields and builds the replies for the peers derived from it. A
 * handler can pass its body through decodeFields and then exactly, and answer with text or json.
 * The filter set in the constructor then applies the current fault to the finished reply, so
 * whatever the handler changed stands even when the client sees a failure.
 */
#include "tests/fakes/FakePeer.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/security/Digest.h"

#include <algorithm>

namespace fakes {

FakePeer::FakePeer()
{
    // Captures a copy of the shared pointer rather than this, and loads the fault for each reply,
    // so setFault also affects handlers registered earlier.
    setReplyFilter([fault = m_fault](Reply reply) { return withFault(std::move(reply), fault->load()); });
}

std::optional<FakePeer::Fields> FakePeer::decodeFields(std::string_view text)
{
    for (unsigned char byte : text) {
        if (byte <= 0x20 || byte >= 0x7F)
            return std::nullopt;
    }
    Fields fields;
    if (text.empty())
        return fields;
    for (const std::string& pair : ns::split(text, "&")) {
        std::size_t equals = pair.find('=');
        // "+" is replaced before unescaping, so an escaped plus survives: "a+b%2Bc" becomes "a
        // b+c". A pair without "=" is all name, with an empty value.
        auto name = ns::percentUnescape(ns::replaceAll(pair.substr(0, equals), "+", " "));
        auto value = ns::percentUnescape(
            equals == std::string::npos ? std::string() : ns::replaceAll(pair.substr(equals + 1), "+", " "));
        if (!name || !value)
            return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

std::optional<ns::Value> FakePeer::exactly(const std::optional<Fields>& fields,
                                           const std::vector<std::string_view>& names)
{
    // Equal counts, no repeats and no unknown names together prove that every name is present. For
    // phone and tid, "phone=1&phone=2" has the right count but fails on the second phone.
    if (!fields || fields->size() != names.size())
        return std::nullopt;
    ns::Value values = ns::Value::object();
    for (const auto& [name, value] : *fields) {
        if (values.contains(name) || std::find(names.begin(), names.end(), name) == names.end())
            return std::nullopt;
        values[name] = value;
    }
    return values;
}

std::string FakePeer::signature(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts)
        joined += part;
    return sec::Digest::md5Hex(joined, sec::HexCase::Lower);
}

void FakePeer::serve(std::string method, std::string path, Handler handler)
{
    on(std::move(method), std::move(path), std::move(handler));
}

void FakePeer::serveAnyPath(std::string method, Handler handler) { onAnyPath(std::move(method), std::move(handler)); }

FakeHttpServer::Reply FakePeer::text(std::string body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

FakeHttpServer::Reply FakePeer::json(const ns::Value& value, int status)
{
    Reply reply = text(value.dump(), status);
    reply.contentType = "application/json";
    return reply;
}

FakeHttpServer::Reply FakePeer::withFault(Reply reply, Fault fault)
{
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Fail:
        return text("<html><body>500 Internal Server Error</body></html>", 500);
    case Fault::Stall:
        reply.holdAfter = 0;
        break;
    case Fault::Cut:
        // Integer division: a 5-byte body is cut after 2 bytes.
        reply.cutAfter = reply.body.size() / 2;
        break;
    case Fault::Garbage:
        // A refusal also turns into a 200 here, while the content type stays as the handler set
        // it.
        reply.status = 200;
        reply.body = garbage(64);
        break;
    // A longer delay set by the handler is kept: 45 seconds stays 45, 2 becomes 30.
    case Fault::Late: reply.delay = std::max(reply.delay, kLateSeconds); break;
    }
    return reply;
}

}  // namespace fakes
