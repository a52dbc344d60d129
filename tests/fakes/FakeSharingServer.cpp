/*
 * Acts as the sharing service for tests, keeping users, their platform accounts, shared entities
 * and counters in memory. handle matches a request to a numbered action, deciphers its fields,
 * checks them strictly and lets answer change the state and build the reply, which goes back
 * enciphered. The authorisation page is the exception: loginPage issues a one-time grant and a
 * session cookie, and approve redeems both, links an account and redirects to the platform's
 * callback. One mutex guards the state; answer and entityByKey expect it held, while refuse,
 * loginPage and addAccount take it themselves.
 */
#include "tests/fakes/FakeSharingServer.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

#include <openssl/evp.h>
#include <openssl/md5.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace fakes {

namespace {

// An action's route: method and path pattern ("*" is one id segment).
struct Route {
    // The number ties a row to its field rule, its opid, its script and its case in answer, so a
    // new action needs an entry in each that applies.
    int action;
    const char* method;
    std::vector<std::string> pattern;
};

const std::vector<Route>& routes()
{
    // No two rows match the same method and path, so their order has no effect. The table is
    // static, which lets handle keep a pointer to a row.
    static const std::vector<Route> table = {
        { 0, "POST", { "comment", "add", "*", "*" } },
        { 1, "POST", { "like", "update", "*", "*" } },
        { 2, "GET", { "comment", "get", "*", "*" } },
        { 3, "GET", { "bar", "get", "*" } },
        { 4, "POST", { "share", "add", "*", "*" } },
        { 5, "POST", { "share", "multi_add", "*", "*" } },
        { 6, "POST", { "comment", "binding", "*" } },
        { 7, "POST", { "comment", "unbinding", "*" } },
        { 8, "POST", { "share", "auth_delete", "*" } },
        { 9, "GET", { "share", "auth", "*", "*" } },
        { 10, "GET", { "user", "profile", "get", "*", "*" } },
        { 11, "GET", { "share", "userinfo", "*", "*" } },
        { 12, "GET", { "share", "friends", "*", "*" } },
        { 13, "POST", { "share", "follow", "*", "*" } },
        { 14, "POST", { "user", "custom_account", "*", "*" } },
        { 15, "POST", { "share", "token", "*" } },
        { 16, "GET", { "share", "keysecret", "*" } },
        { 17, "GET", { "share", "validate_token", "*" } },
        { 18, "POST", { "app", "oper", "*" } },
        { 19, "POST", { "share", "keysecret", "*" } },
    };
    return table;
}

// Paths end in "/" but the authorisation page's.
bool endsInSlash(int action) { return action != 9; }

std::vector<std::string> split(const std::string& path)
{
    // Empty segments are kept, so a closing slash shows up as a last empty one: "/bar/get/K/"
    // gives bar, get, K and "". Scanning starts at 1 to skip the leading slash.
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t slash = std::min(path.find('/', start), path.size());
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return segments;
}

// The action's own fields: required, and allowed besides.
struct FieldRule {
    // Both lists come on top of the common fields, which handle checks by itself.
    std::vector<std::string> required, optional;
};

// Action 18 has no row, because handle checks it in a branch of its own. An action without a row
// gets the shared empty rule.
const FieldRule& ruleOf(int action)
{
    static const std::map<int, FieldRule> rules = {
        { 0, { { "opid", "ct", "dt" }, { "lc", "sns", "tpt" } } },
        { 1, { { "opid", "st" }, { "sid" } } },
        { 2, { { "lct", "opid" }, { "sid" } } },
        { 3, { { "dc", "ni", "opid" }, { "name" } } },
        { 4, { { "opid", "to" }, { "ct", "lc", "usid" } } },
        { 5, { { "opid", "type", "sns" }, { "ct", "furl", "ftype", "title", "author", "lc", "ext", "Cocos2d-x" } } },
        { 6, { { "opid" }, { "sns" } } },
        { 7, { { "opid" }, {} } },
        { 8, { { "opid", "via" }, {} } },
        { 9, { { "via", "opid" }, {} } },
        { 10, { {}, {} } },
        { 11, { { "sns", "opid" }, {} } },
        { 12, { { "to" }, {} } },
        { 13, { { "fusid", "to" }, {} } },
        { 14, { { "username" }, { "usid", "gender", "birthday", "extend", "icon" } } },
        { 15,
            { { "to" }, { "access_token", "usid", "openid", "expires_in", "refresh_token", "app_id", "app_secret" } } },
        { 16, { {}, {} } },
        { 17, { { "platforms" }, {} } },
        { 19, { { "corvane_secret" }, {} } },
    };
    static const FieldRule none;
    auto found = rules.find(action);
    return found == rules.end() ? none : found->second;
}

// The opid each action must send. Actions without a row have no opid compared.
const std::map<int, std::string>& operationIds()
{
    static const std::map<int, std::string> ids = { { 0, "5" }, { 1, "6" }, { 2, "2" }, { 3, "1" }, { 4, "9" },
        { 5, "17" }, { 6, "13" }, { 7, "16" }, { 8, "15" }, { 9, "10" }, { 11, "12" } };
    return ids;
}

bool isDigits(const std::string& text)
{
    // The parameter is unsigned because std::isdigit is undefined for negative values, which a
    // plain char can hold.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Absent, non-text and empty fields all read as "". Code that must tell them apart asks contains
// first.
std::string field(const FakeSharingServer::Json& fields, const char* key)
{
    auto found = fields.find(key);
    return found != fields.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string reversed(const std::string& value) { return std::string(value.rbegin(), value.rend()); }

std::optional<std::string> base64Decode(const std::string& text)
{
    // Base64 comes in groups of four characters, so any other length is refused before OpenSSL
    // sees it.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts whole groups of three bytes, padding included. "QQ==" reports 3, and
    // taking off 2 leaves the single byte "A".
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

std::string base64Encode(const std::string& bytes)
{
    // The extra byte is for the terminating zero that EVP_EncodeBlock writes. Sixteen bytes need
    // 24 characters, so the buffer has 25, and the resize below drops the zero.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return out;
}

}  // namespace

// Derives the cipher key from the application key and sets up the routes. The IV is used as raw
// bytes and must hold at least 16, since AES in CBC mode reads that many.
FakeSharingServer::FakeSharingServer(std::string appKey, std::string envelopeIV)
    : m_appKey(std::move(appKey))
    , m_iv(std::move(envelopeIV))
{
    std::array<unsigned char, MD5_DIGEST_LENGTH> digest {};
    EVP_Digest(m_appKey.data(), m_appKey.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    char hex[3];
    // The key is the first 8 digest bytes written as upper-case hex: 16 characters, used as text,
    // are exactly the 16 bytes AES-128 wants. Lower-case digits would give a different key.
    for (int i = 0; i < 8; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", digest[static_cast<std::size_t>(i)]);
        m_key += hex;
    }
    m_appInfo = { { "blipper", { { "key", "blipper-app-key" }, { "secret", "blipper-app-secret" } } } };
    // The actions have ids inside their paths, so they are told apart in handle and not by fixed
    // routes.
    for (const char* method : { "GET", "POST" })
        serveAnyPath(method, [this](const Request& request) { return handle(request); });
    // This page and the callbacks below are plain browser requests without an envelope, so they
    // bypass handle.
    serve("GET", "/share/auth/approve", [this](const Request& request) { return approve(request); });
    for (const char* platform : { "qzone", "blipper", "tencent", "renren", "douban" })
        serve("GET", oauthCallbackPath(platform), [](const Request&) {
            return Reply("<html><body>授权完成</body></html>").type("text/html; charset=utf-8");
        });
}

void FakeSharingServer::setOAuthMode(OAuthMode mode)
{
    std::lock_guard lock(m_mutex);
    m_oauthMode = mode;
}

std::string FakeSharingServer::oauthCallbackPath(const std::string& platform)
{
    // Some paths differ from the platform's name, such as "/tenc2/main" for tencent, so they
    // cannot be built from it. An unknown platform gives an empty path.
    static const std::map<std::string, std::string> paths = { { "qzone", "/qzone/main" },
        { "blipper", "/blipper2/main" }, { "tencent", "/tenc2/main" }, { "renren", "/renr2/main" },
        { "douban", "/douban/main" } };
    auto found = paths.find(platform);
    return found == paths.end() ? std::string() : found->second;
}

// Must be called without the mutex, as it locks for its own short block. handle calls it only
// after releasing the lock.
FakeSharingServer::Reply FakeSharingServer::loginPage(const Json& fields)
{
    const std::string platform = field(fields, "via");
    std::string grant;
    std::string session;
    {
        std::lock_guard lock(m_mutex);
        // Grant and session take consecutive numbers from the shared counter: at 7 they are "g7"
        // and "s8". The grant goes into the form and the session into the cookie, and approve
        // wants both.
        grant = "g" + std::to_string(m_nextId++);
        m_grants[grant] = { field(fields, "uid"), platform };
        m_sessions[grant] = "s" + std::to_string(m_nextId++);
        session = m_sessions[grant];
    }
    // A tablet ("de", the device model) is served the platform's desktop
    // page: a fixed-width box wider than its panel.
    const bool desktop = field(fields, "de").starts_with("iPad");
    std::string page = "<html><head><meta charset=\"utf-8\"><title>授权</title></head>"
                       "<body style=\"font-family: sans-serif; padding: 12px\">"
        + std::string(desktop ? "<div style=\"width: 760px; margin: 0 auto; text-align: center\">" : "<div>") + "<h3>"
        + platform
        + " 账号授权</h3>"
          "<p>允许 Brenmoor 使用你的 "
        + platform
        + " 账号发布分享、读取好友列表。</p>"
          "<form action=\"/share/auth/approve\" method=\"get\">"
          "<input type=\"hidden\" name=\"grant\" value=\""
        + grant
        + "\">"
          "<input type=\"submit\" value=\"授权\"></form></div></body></html>";
    // The approval must come from the browser that was shown the page.
    return Reply(std::move(page))
        .type("text/html; charset=utf-8")
        .header("Set-Cookie", kSessionCookie + ("=" + session) + "; Path=/share/auth; HttpOnly");
}

// Redeems a grant made by loginPage. An unknown grant gets a 400 and a missing session cookie a
// 403; otherwise the browser is redirected, whatever the mode.
FakeSharingServer::Reply FakeSharingServer::approve(const Request& request)
{
    std::optional<Fields> form = decodeFields(request.query);
    std::string grant;
    for (const auto& [name, value] : form.value_or(Fields {}))
        if (name == "grant")
            grant = value;
    // The redirect needs an absolute address, so it reuses the host under which the client reached
    // this server.
    std::string host;
    for (const auto& [name, value] : request.headers)
        if (name == "Host" || name == "host")
            host = value;
    std::pair<std::string, std::string> owner;
    OAuthMode mode;
    std::string usid;
    {
        // The block gathers everything that needs the state and then unlocks, because addAccount
        // below takes the same mutex.
        std::lock_guard lock(m_mutex);
        auto found = m_grants.find(grant);
        if (found == m_grants.end())
            return Reply("unknown grant", 400);
        const std::string expected = std::string(kSessionCookie) + "=" + m_sessions[grant];
        const std::string cookies = request.header("Cookie").value_or("");
        bool sent = false;
        // Whole name=value pairs are compared, so a longer value that merely starts with the
        // session does not pass.
        for (const std::string& pair : ns::split(cookies, "; "))
            sent = sent || pair == expected;
        // The grant is still in place here, so a request without the cookie does not use it up for
        // the browser that has it.
        if (!sent)
            return Reply("no login session", 403);  // as a service answers a stale page
        // Session and grant are removed together, so a second approval of the same page gets
        // "unknown grant". The owner is copied first because erasing invalidates found.
        m_sessions.erase(grant);
        owner = found->second;
        m_grants.erase(found);
        mode = m_oauthMode;
        usid = "u" + std::to_string(m_nextId++);
    }
    const auto& [uid, platform] = owner;
    // NotApproved still redirects with a user id and token but links no account. An empty uid has
    // no user to link to.
    if (mode != OAuthMode::NotApproved && !uid.empty())
        addAccount(uid, platform, usid, "网友" + usid);
    std::string query = "uid=" + usid + "&access_key=" + oauthToken(usid) + "&expires_in=7200";
    std::string location = "http://" + host + oauthCallbackPath(platform) + "?";
    if (mode == OAuthMode::Plain) {
        // Values escaped: the token's "+" and "=" stay what they are.
        location += "uid=" + usid + "&access_key=Tk%2B" + usid + "%3D%3D&expires_in=7200";
    } else {
        // The whole query travels as one enciphered value in raw Base64, the form decipher reads.
        location += "ud_get=" + encipher(query).value_or("");
    }
    return Reply("", 302).header("Location", location);
}

// AES-128 in CBC mode with zero padding, then Base64. decipher undoes it for any text without zero
// bytes.
std::optional<std::string> FakeSharingServer::encipher(const std::string& plain) const
{
    std::string padded = plain;
    // Adds between 1 and 16 zeros: 20 bytes become 32, and 16 also become 32. A full extra block
    // on an exact fit means padding is always there, which decipher insists on.
    padded.resize(plain.size() + 16 - plain.size() % 16, '\0');
    std::string out(padded.size() + 16, '\0');
    // The context is freed after the chain of calls whether or not one failed, so do not return in
    // between.
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, last = 0;
    bool ok =
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(m_key.data()),
            reinterpret_cast<const unsigned char*>(m_iv.data()))
        && EVP_CIPHER_CTX_set_padding(context, 0)
        && EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
            reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()))
        && EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    return base64Encode(out);
}

// Gives nullopt for anything encipher could not have made: bad Base64, a partial block or wrong
// padding. A wrong key usually shows up as wrong padding, as there is no checksum.
std::optional<std::string> FakeSharingServer::decipher(const std::string& cipher) const
{
    std::optional<std::string> bytes = base64Decode(cipher);
    if (!bytes || bytes->empty() || bytes->size() % 16 != 0)
        return std::nullopt;
    // One spare block, as OpenSSL may ask for more room than the input while deciphering.
    std::string out(bytes->size() + 16, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, last = 0;
    bool ok =
        EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(m_key.data()),
            reinterpret_cast<const unsigned char*>(m_iv.data()))
        && EVP_CIPHER_CTX_set_padding(context, 0)
        && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
            reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()))
        && EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + last));
    // The zero padding, and only it, may end the text.
    const std::size_t end = out.find_last_not_of('\0') + 1;
    // For text of 20 bytes out has 32 and end is 20, leaving 12 zeros, which is accepted. If all
    // bytes are zero, find_last_not_of gives npos and adding 1 wraps end to 0, so a single zero
    // block reads as empty text. A zero before end is refused.
    if (out.size() - end == 0 || out.size() - end > 16 || out.find('\0') < end)
        return std::nullopt;
    out.resize(end);
    return out;
}

std::vector<FakeSharingServer::Exchange> FakeSharingServer::exchanges() const
{
    std::lock_guard lock(m_mutex);
    return m_exchanges;
}

std::vector<std::string> FakeSharingServer::refusals() const
{
    std::lock_guard lock(m_mutex);
    return m_refusals;
}

// A script replaces only the reply. The request must still pass handle's checks and is still
// recorded, but answer is not run, so no state changes.
void FakeSharingServer::script(int action, std::optional<Reply> reply)
{
    std::lock_guard lock(m_mutex);
    if (reply)
        m_scripts.insert_or_assign(action, *reply);
    else
        m_scripts.erase(action);
}

void FakeSharingServer::setBarRepliesOmitUid(bool omit)
{
    std::lock_guard lock(m_mutex);
    m_barOmitsUid = omit;
}

// Lets a client go on with user ids and entity keys this server never issued; answer creates them
// on first use instead of refusing.
void FakeSharingServer::setAdoptsUnknownIds(bool adopts)
{
    std::lock_guard lock(m_mutex);
    m_adoptsUnknownIds = adopts;
}

void FakeSharingServer::setFriends(const std::string& platform, const std::string& usid, Json friends)
{
    std::lock_guard lock(m_mutex);
    // Keyed by platform and platform user id together. A list stored under kEveryUser serves users
    // who have none of their own.
    m_friends[platform + "/" + usid] = std::move(friends);
}

void FakeSharingServer::addAccount(
    const std::string& uid, const std::string& platform, const std::string& usid, const std::string& userName)
{
    std::lock_guard lock(m_mutex);
    // Creates the user if the id is new, and replaces any account already linked on that platform.
    m_users[uid].accounts[platform] = { { "username", userName }, { "icon", "http://img.example/" + usid + ".png" },
        { "usid", usid }, { "profile_url", "http://sns.example/" + usid }, { "access_token", "token-" + usid } };
}

FakeSharingServer::Json FakeSharingServer::accounts(const std::string& uid) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_users.find(uid);
    // An unknown user looks the same as one without accounts: an empty object.
    return found == m_users.end() ? Json::object() : found->second.accounts;
}

std::map<std::string, long long> FakeSharingServer::counters() const
{
    std::lock_guard lock(m_mutex);
    return m_counters;
}

FakeSharingServer::Json FakeSharingServer::appInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_appInfo;
}

FakeSharingServer::Json FakeSharingServer::entityCounters(const std::string& descriptor) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_entities.find(descriptor);
    // Null tells an entity never seen from one whose counts are all zero. The descriptor is the
    // unescaped "dc" value of a bar request.
    if (found == m_entities.end())
        return nullptr;
    const Entity& entity = found->second;
    return { { "pv", entity.pv }, { "lk", entity.likedBy.size() }, { "cm", entity.comments.size() },
        { "sn", entity.sn } };
}

// The HTTP status and the "st" inside the body are separate: most service errors travel in a 200.
// It reads only the key and the IV, so it may be called with or without the lock.
FakeHttpServer::Reply FakeSharingServer::envelope(const Json& reply, int status) const
{
    return Reply(encipher(reply.dump()).value_or(""), status).type("text/html");
}

FakeSharingServer::Entity* FakeSharingServer::entityByKey(const std::string& ek)
{
    // Entities are stored by descriptor, so finding one by key means looking at each. The pointer
    // leads into the map, so the caller must hold the mutex as long as it uses it.
    for (auto& [descriptor, entity] : m_entities) {
        if (entity.ek == ek)
            return &entity;
    }
    return nullptr;
}

// Goes from the outside in: path, envelope, common fields, the action's own fields, then the ids
// in the path against the fields. The first failure is recorded with its reason and answered 400,
// so refusals names one fault per request.
FakeHttpServer::Reply FakeSharingServer::handle(const Request& request)
{
    // The ids in the path are as the client has them, not escaped.
    if (request.rawPath.find('%') != std::string::npos) {
        std::lock_guard lock(m_mutex);
        m_refusals.push_back("an escaped path: " + request.rawPath);
        return envelope({ { "st", 400 }, { "msg", m_refusals.back() } }, 400);
    }
    const std::vector<std::string> segments = split(request.rawPath);
    // Locks the mutex itself and so must not be called from the block that runs answer; answer
    // reports through reason instead.
    auto refuse = [this](std::string reason) {
        std::lock_guard lock(m_mutex);
        m_refusals.push_back(reason);
        return envelope({ { "st", 400 }, { "msg", reason } }, 400);
    };
    // The route: fixed segments equal, id segments present.
    const Route* route = nullptr;
    for (const Route& candidate : routes()) {
        // A fresh copy for each row, because the closing empty segment is removed only for actions
        // that end in a slash.
        std::vector<std::string> path = segments;
        if (endsInSlash(candidate.action)) {
            // No last empty segment means the closing slash is missing, which rules the row out.
            // For action 9 the segment is kept, so there an extra slash makes the count wrong.
            if (path.empty() || !path.back().empty())
                continue;
            path.pop_back();
        }
        if (candidate.method != request.method || path.size() != candidate.pattern.size())
            continue;
        bool matches = true;
        // An id segment accepts anything that is not empty; which id it is gets checked further
        // down.
        for (std::size_t i = 0; i < path.size() && matches; ++i)
            matches = candidate.pattern[i] == "*" ? !path[i].empty() : candidate.pattern[i] == path[i];
        if (matches) {
            route = &candidate;
            break;
        }
    }
    if (!route)
        return refuse("no action at " + request.method + " " + request.path);
    const int action = route->action;

    // The plain fields, from the envelope.
    Json fields = Json::object();
    std::optional<std::string> pictureFileName;
    if (request.method == "GET") {
        // All of the query after these 7 characters is taken as cipher text, so no other parameter
        // may follow.
        if (!request.query.starts_with("ud_get="))
            return refuse("query without ud_get: " + request.query);
        std::optional<std::string> plain = decipher(request.query.substr(7));
        if (!plain)
            return refuse("ud_get does not decipher (raw Base64 expected)");
        // The query is read as the client writes it: pairs key=value joined
        // by "&", the values as they are. Two values come escaped: the
        // descriptor (the data manager escapes it) and the bar's title (free text,
        // which the client sends in the escaped form to keep it whole).
        if (!decodeFields(*plain))
            return refuse("deciphered query is malformed: " + *plain);
        for (const std::string& pair : ns::split(*plain, "&")) {
            // Splits at the first "=", so a value may contain more of them: "a=b=c" gives field a
            // with "b=c".
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                return refuse("deciphered query has a pair without key=value: " + pair);
            const std::string name = pair.substr(0, equals);
            std::string value = pair.substr(equals + 1);
            // Assigning to an existing name would silently keep the last value, so a repeat is
            // refused.
            if (fields.contains(name))
                return refuse("field " + name + " twice");
            if (name == "dc" || name == "name") {
                std::optional<std::string> plainValue = ns::percentUnescape(value);
                if (!plainValue)
                    return refuse("field " + name + " is not escaped text: " + value);
                value = *plainValue;
            } else if (value.find_first_of("%+") != std::string::npos) {
                return refuse("field " + name + " is escaped (values go as they are): " + value);
            }
            fields[name] = value;
        }
    } else {
        std::string cipher;
        // A multipart body carries the cipher in ud_post and may add a picture; a plain form has
        // only ud_post. Without a ud_post part cipher stays empty, and the decipher step below
        // refuses it.
        if (!request.parts.empty()) {
            for (const Request::Part& part : request.parts) {
                if (part.name == "ud_post" && part.filename.empty()) {
                    cipher = part.content;
                } else if (part.name == "pic" && (part.filename == "pic.jpg" || part.filename == "pic.gif")
                    && part.contentType == "file-data" && !part.content.empty()) {
                    // Only the file name is kept, for the recorded exchange. The picture's bytes
                    // are checked for being there and then dropped.
                    pictureFileName = part.filename;
                } else {
                    return refuse("unexpected part " + part.name);
                }
            }
            // Comments (0) and the two share actions (4 and 5) are the ones that may carry a
            // picture.
            if (action != 0 && action != 4 && action != 5)
                return refuse("multipart for an action without pictures");
        } else {
            std::optional<std::string> type = request.header("Content-Type");
            if (!type || !type->starts_with("application/x-www-form-urlencoded"))
                return refuse("POST body is not a form");
            std::optional<ns::Value> form = exactly(decodeFields(request.body), { "ud_post" });
            if (!form)
                return refuse("form is not exactly ud_post: " + request.body);
            cipher = (*form)["ud_post"].get<std::string>();
        }
        std::optional<std::string> plain = decipher(cipher);
        if (!plain)
            return refuse("ud_post does not decipher");
        try {
            fields = Json::parse(*plain);
        } catch (const Json::exception&) {
            return refuse("ud_post is not JSON");
        }
        if (!fields.is_object())
            return refuse("ud_post is not an object");
        // With every value known to be text, an empty result from field() later on can only mean
        // an absent or empty field.
        for (const auto& [name, value] : fields.items()) {
            if (!value.is_string())
                return refuse("field " + name + " is not a text");
        }
    }

    // Common fields.
    // The application key is the first id segment; an entity key, user id or
    // platform user id follows it.
    const std::size_t keyIndex =
        static_cast<std::size_t>(std::find(route->pattern.begin(), route->pattern.end(), "*") - route->pattern.begin());
    const std::string idSegment = keyIndex + 1 < route->pattern.size() ? segments[keyIndex + 1] : "";
    if (segments[keyIndex] != m_appKey)
        return refuse("application key in the path is " + segments[keyIndex]);
    std::set<std::string> allowed;
    // Counters are sent without the common fields, so this action has its own short list and skips
    // the checks in the other branch.
    if (action == 18) {
        allowed = { "param", "uid" };
        if (!fields.contains("param"))
            return refuse("counters without param");
        try {
            // answer parses the same text again without a try and converts the counts to numbers,
            // so it depends on this check.
            Json counts = Json::parse(field(fields, "param"));
            if (!counts.is_object())
                return refuse("param is not an object");
            for (const auto& [key, value] : counts.items()) {
                if (!value.is_string() || !isDigits(value.get<std::string>()))
                    return refuse("count of " + key + " is not a decimal text");
            }
        } catch (const Json::exception&) {
            return refuse("param is not JSON");
        }
    } else {
        // Every name that may appear whatever the action. The ten in the loop below are required;
        // ek, uid, and cuid for GET or wid for POST are optional.
        allowed = { "mac", "sharedudid", "pcv", "en", "de", "os", "dt", "tp", "ak", "sdkv", "ek", "uid" };
        allowed.insert(request.method == "GET" ? "cuid" : "wid");
        for (const char* name : { "mac", "sharedudid", "pcv", "en", "de", "os", "dt", "tp", "ak", "sdkv" }) {
            if (!fields.contains(name))
                return refuse(std::string("common field ") + name + " missing");
        }
        if (field(fields, "pcv") != "2.0" || field(fields, "sdkv") != "4.2.1")
            return refuse("protocol or SDK version");
        if (field(fields, "ak") != m_appKey)
            return refuse("application key field");
        if (!isDigits(field(fields, "dt")))
            return refuse("dt is not milliseconds");
        if (field(fields, "sharedudid").size() != 40)
            return refuse("sharedudid");
        // "1" is accepted for action 5 only; everything else must send "0".
        if (field(fields, "tp") != "0" && !(action == 5 && field(fields, "tp") == "1"))
            return refuse("tp");
        const FieldRule& rule = ruleOf(action);
        for (const std::string& name : rule.required) {
            // Only presence matters here, so an empty value still passes.
            if (!fields.contains(name))
                return refuse("field " + name + " missing for action " + std::to_string(action));
        }
        allowed.insert(rule.required.begin(), rule.required.end());
        allowed.insert(rule.optional.begin(), rule.optional.end());
        if (auto id = operationIds().find(action); id != operationIds().end() && field(fields, "opid") != id->second)
            return refuse("opid " + field(fields, "opid") + " for action " + std::to_string(action));
    }
    for (const auto& [name, value] : fields.items()) {
        // Action 19 may bring names of its own choosing, which answer stores as application
        // settings.
        if (!allowed.contains(name) && action != 19)
            return refuse("unknown field " + name + " for action " + std::to_string(action));
    }
    // Ids in the path against the fields.
    const bool hasEntityKey = action == 0 || action == 1 || action == 2 || action == 4 || action == 5 || action == 9;
    // A request without "ek" must have "-1" in the path, so path and fields cannot disagree about
    // the entity.
    if (hasEntityKey && idSegment != (fields.contains("ek") ? field(fields, "ek") : "-1"))
        return refuse("entity key in the path is " + idSegment);
    // For actions 11 to 13 the second id is a platform user id, which answer compares with the
    // linked account.
    if ((action == 10 || action == 14) && idSegment != field(fields, "uid"))
        return refuse("user id in the path is " + idSegment);

    std::string reason;
    Json reply;
    std::optional<Reply> scripted;
    {
        // Script lookup, state change and recording happen under one lock, so exchanges lists
        // requests in the order they took effect.
        std::lock_guard lock(m_mutex);
        if (auto found = m_scripts.find(action); found != m_scripts.end())
            scripted = found->second;
        else
            reply = answer(action, idSegment, fields, reason);
        // Only accepted requests become exchanges; a refused one appears in refusals.
        if (reason.empty())
            m_exchanges.push_back({ action, request.method, request.rawPath, fields, pictureFileName });
    }
    if (!reason.empty())
        return refuse(reason);
    // Sent exactly as the test gave it, without the envelope. A test that wants the client to
    // decipher it has to encipher it first.
    if (scripted)
        return *scripted;
    // answer has already checked the user. The page is made out here because loginPage takes the
    // lock again.
    if (action == 9)
        return loginPage(fields);
    return envelope(reply);
}

// Runs with the mutex held. Setting reason makes handle refuse the request with a 400 and ignore
// the returned value, while failures the service would report itself come back as a reply with
// another "st".
FakeSharingServer::Json FakeSharingServer::answer(
    int action, const std::string& idSegment, const Json& fields, std::string& reason)
{
    Json ok = { { "st", 200 }, { "msg", "ok" } };
    const std::string uid = field(fields, "uid");
    User* user = nullptr;
    // Without a uid, user stays null. Some actions accept that; the others go through requireUser.
    if (!uid.empty()) {
        if (!m_users.contains(uid) && m_adoptsUnknownIds) {
            m_users[uid];
            // Ties the device to the adopted user, unless the device already has an owner. A later
            // bar request from it then reports the same id.
            m_userOfDevice.try_emplace(field(fields, "sharedudid"), uid);
        }
        if (!m_users.contains(uid)) {
            reason = "unknown user " + uid;
            return nullptr;
        }
        user = &m_users[uid];
    }
    auto requireUser = [&] {
        if (!user)
            reason = "action " + std::to_string(action) + " without a user";
        return user != nullptr;
    };
    switch (action) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5: {
        // All five of these actions work on an existing entity, so a bar request (action 3)
        // normally comes first to create it and hand out its key.
        Entity* entity = entityByKey(idSegment);
        if (!entity && m_adoptsUnknownIds && idSegment != "-1") {
            // The real descriptor is unknown here, so a made-up one is used. A later bar request
            // with the real descriptor creates a separate entity.
            entity = &m_entities["adopted:" + idSegment];
            entity->ek = idSegment;
            entity->sid = "sid" + std::to_string(m_nextId++);
        }
        if (!entity) {
            reason = "unknown entity key " + idSegment;
            return nullptr;
        }
        if (action == 0) {
            // No user is required, so a comment can be stored with an empty uid.
            entity->comments.push_back(
                { { "uid", uid }, { "content", field(fields, "ct") }, { "dt", field(fields, "dt") } });
        } else if (action == 1) {
            if (!requireUser())
                return nullptr;
            // Any state other than "1" or "0" sets reason; the shared return below is then ignored
            // and the request refused.
            if (field(fields, "st") == "1")
                entity->likedBy.insert(uid);
            else if (field(fields, "st") == "0")
                entity->likedBy.erase(uid);
            else
                reason = "like state " + field(fields, "st");
        } else if (action == 2) {
            ok["data"] = entity->comments;
        } else if (action == 4) {
            // Only the count goes up; the shared text is kept just in the recorded exchange.
            ++entity->sn;
        } else {
            Json sns;
            try {
                sns = Json::parse(field(fields, "sns"));
            } catch (const Json::exception&) {
                reason = "sns is not JSON";
                return nullptr;
            }
            if (!sns.is_object()) {
                reason = "sns is not an object";
                return nullptr;
            }
            Json results = Json::object();
            bool failed = false;
            for (const auto& [platform, usid] : sns.items()) {
                // An entry without a user id counts as posted. One that names a user id must match
                // the account the user has linked on that platform.
                const bool own = usid.is_string() && !usid.get<std::string>().empty();
                const bool known =
                    own && user && user->accounts.contains(platform) && user->accounts[platform]["usid"] == usid;
                // Reads as (not own, or known) ? 200 : 99999. With {"qzone": "u5", "douban": ""}
                // and no qzone account, qzone gets 99999, douban 200 and the whole reply 510.
                results[platform] = { { "st", !own || known ? 200 : 99999 } };
                failed = failed || (own && !known);
            }
            // Counts the request once, however many platforms it names and even if some of them
            // fail.
            ++entity->sn;
            ok["data"] = results;
            if (failed)
                ok["st"] = 510;
        }
        return ok;
    }
    case 3: {
        const std::string device = field(fields, "sharedudid");
        // Indexing creates an empty entry for a new device, and the empty owner is the sign that
        // it needs a user. Filling the reference stores the id at once.
        std::string& owner = m_userOfDevice[device];
        if (owner.empty()) {
            do  // past the ids adopted from an earlier run
                owner = std::to_string(100000 + m_nextId++);
            while (m_users.contains(owner));
            m_users[owner];
        }
        const std::string descriptor = field(fields, "dc");
        Entity& entity = m_entities[descriptor];
        // An empty key means the entity was just created by the lookup above. Later requests for
        // the same descriptor keep key and sid.
        if (entity.ek.empty()) {
            do  // past the keys adopted from an earlier run
                entity.ek = "ek:" + std::to_string(m_nextId++);
            // The entity itself is left out of the search, as it already holds the candidate key
            // and would otherwise always match.
            while (std::any_of(m_entities.begin(), m_entities.end(),
                [&](const auto& other) { return &other.second != &entity && other.second.ek == entity.ek; }));
            entity.sid = "sid:" + std::to_string(m_nextId++);
        }
        // Every bar request is a view, so the reply to the first one already says 1.
        ++entity.pv;
        // "fr" tells whether the device's owner likes the entity. It goes by the device and not by
        // the uid field, which a first request cannot have yet.
        ok["data"] = { { "cm", entity.comments.size() }, { "lk", entity.likedBy.size() }, { "pv", entity.pv },
            { "sn", entity.sn }, { "sid", entity.sid }, { "ek", entity.ek },
            { "fr", entity.likedBy.contains(owner) ? 1 : 0 } };
        if (!m_barOmitsUid)
            ok["data"]["uid"] = owner;
        return ok;
    }
    case 6:
        if (!requireUser())
            return nullptr;
        // Stores a copy of the account under its platform's name. A platform that is not linked is
        // still answered "ok" and leaves the login account as it was.
        if (fields.contains("sns") && user->accounts.contains(field(fields, "sns")))
            user->loginAccount = Json { { field(fields, "sns"), user->accounts[field(fields, "sns")] } };
        return ok;
    case 7:
        if (!requireUser())
            return nullptr;
        user->loginAccount.reset();
        return ok;
    case 8:
        if (!requireUser())
            return nullptr;
        // Removes the link only. A login account bound earlier is a copy and stays until action 7
        // clears it.
        user->accounts.erase(field(fields, "via"));
        return ok;
    // Only vets the request; handle sends the login page in place of this reply.
    case 9: return ok;
    case 10: {
        if (!requireUser())
            return nullptr;
        Json accounts = Json::object();
        // Copies field by field to leave out the access token, which action 11 does return.
        for (const auto& [platform, account] : user->accounts.items())
            accounts[platform] = { { "username", account["username"] }, { "icon", account["icon"] },
                { "usid", account["usid"] }, { "profile_url", account["profile_url"] } };
        ok["data"] = { { "accounts", accounts } };
        if (user->loginAccount)
            ok["data"]["loginaccount"] = *user->loginAccount;
        if (!user->userName.empty())
            ok["data"]["username"] = user->userName;
        return ok;
    }
    case 11:
    case 12:
    case 13: {
        if (!requireUser())
            return nullptr;
        const std::string platform = field(fields, action == 11 ? "sns" : "to");
        // contains is asked first because indexing a missing platform would add an empty account.
        // The user id in the path must be the linked one, or the client gets 5027 in a normal
        // reply.
        if (!user->accounts.contains(platform) || user->accounts[platform]["usid"] != idSegment) {
            ok = { { "st", 5027 }, { "msg", "no authorised account of " + platform } };
            return ok;
        }
        if (action == 11)
            ok["data"] = user->accounts[platform];
        else if (action == 12) {
            // Looks for the user's own list, then the one for every user, and otherwise gives an
            // empty object. Action 13 passes the same account check but changes nothing.
            auto own = m_friends.find(platform + "/" + idSegment);
            if (own == m_friends.end())
                own = m_friends.find(platform + "/" + kEveryUser);
            ok["data"] = own != m_friends.end() ? own->second : Json::object();
        }
        return ok;
    }
    case 14:
        if (!requireUser())
            return nullptr;
        // Only the name is kept. The other profile fields are accepted and then dropped.
        user->userName = field(fields, "username");
        return ok;
    case 15: {
        if (!requireUser())
            return nullptr;
        const std::string usid = field(fields, "usid");
        // A missing user id or token is a service error with "st" 5027, not a refusal, so the
        // request still appears among the exchanges.
        if (usid.empty() || !fields.contains("access_token")) {
            ok = { { "st", 5027 }, { "msg", "token without user id or token" } };
            return ok;
        }
        // Links the account as addAccount does, but with the client's own token, and replaces an
        // earlier account on that platform.
        user->accounts[field(fields, "to")] = { { "username", "user " + usid },
            { "icon", "http://img.example/" + usid + ".png" }, { "usid", usid },
            { "profile_url", "http://sns.example/" + usid }, { "access_token", field(fields, "access_token") } };
        return ok;
    }
    case 16: ok["data"] = m_appInfo; return ok;
    case 17: {
        Json results = Json::object();
        const std::string names = field(fields, "platforms");
        std::size_t start = 0;
        // Walks the comma-separated names, skipping empty ones. For "qzone,douban" with only qzone
        // linked the result is qzone 200 and douban 5027; without a user every name gets 5027.
        while (start <= names.size()) {
            const std::size_t comma = std::min(names.find(',', start), names.size());
            const std::string name = names.substr(start, comma - start);
            if (!name.empty())
                results[name] = user && user->accounts.contains(name) ? 200 : 5027;
            start = comma + 1;
        }
        ok["data"] = results;
        return ok;
    }
    case 18: {
        Json counts = Json::parse(field(fields, "param"));
        // Counts add up over requests: "3" and then "4" under one key make 7.
        for (const auto& [key, value] : counts.items())
            m_counters[key] += std::stoll(value.get<std::string>());
        return ok;
    }
    case 19: {
        // The secret must be the application key written backwards: "abc" wants "cba".
        if (field(fields, "corvane_secret") != reversed(m_appKey)) {
            reason = "corvane_secret";
            return nullptr;
        }
        static const std::set<std::string> common = { "mac", "sharedudid", "pcv", "en", "de", "os", "dt", "tp", "ak",
            "sdkv", "ek", "uid", "wid", "corvane_secret" };
        // Whatever is not a common field becomes an application setting, which action 16 returns.
        // A name sent again replaces the old value, and names not sent stay.
        for (const auto& [key, value] : fields.items()) {
            if (!common.contains(key))
                m_appInfo[key] = value;
        }
        return ok;
    }
    // Each action in routes() has a case above, so this is reached only when a route is added
    // without one.
    default: reason = "no such action"; return nullptr;
    }
}

}  // namespace fakes
