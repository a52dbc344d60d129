/*
 * Serves a microblog's token exchange, posting and user lookup for one account, and records posts
 * and malformed requests. Every handler first decodes the query and demands an exact set of
 * fields; a wrong form goes through refuse, which keeps the reason, while a well-formed request
 * with wrong values gets a serviceError and leaves no entry in refusals(). A test takes a code
 * from issueCode, and the client trades it for the token that the other calls require. The client
 * and account data stay fixed after construction and are read without the lock; the codes, ids and
 * lists are guarded by m_mutex.
 */
#include "tests/fakes/FakeBlipperApi.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace fakes {

FakeBlipperApi::FakeBlipperApi(Client client, FakeBlipperApp::Account account)
    : m_client(std::move(client))
    , m_account(std::move(account))
{
    serve("POST", "/2/oauth2/access_token", [this](const Request& request) { return accessToken(request); });
    serve("POST", "/2/statuses/update.json", [this](const Request& request) { return postStatus(request, false); });
    serve("POST", "/2/statuses/upload.json", [this](const Request& request) { return postStatus(request, true); });
    serve("GET", "/2/users/show.json", [this](const Request& request) { return showUser(request); });
}

// Codes are numbered, "code-1", "code-2" and so on, so no two issued by one object are equal.
std::string FakeBlipperApi::issueCode()
{
    std::lock_guard lock(m_mutex);
    std::string code = "code-" + std::to_string(m_nextCode++);
    m_codes.insert(code);
    return code;
}

std::vector<FakeBlipperApi::Status> FakeBlipperApi::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

std::vector<std::string> FakeBlipperApi::refusals() const
{
    std::lock_guard lock(m_mutex);
    return m_refusals;
}

// Locks m_mutex, so no caller may hold it already. serviceError takes no lock and can therefore be
// returned from inside a locked block.
FakeHttpServer::Reply FakeBlipperApi::refuse(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_refusals.push_back(reason);
    return text(reason, 400);
}

FakeHttpServer::Reply FakeBlipperApi::serviceError(const char* error, int code, const std::string& path)
{
    return json({ { "error", error }, { "error_code", code }, { "request", path } }, 400);
}

FakeHttpServer::Reply FakeBlipperApi::accessToken(const Request& request)
{
    auto fields = exactly(decodeFields(request.query), { "client_id", "client_secret", "grant_type", "redirect_uri", "code" });
    if (!fields)
        return refuse("access_token: not the query of exactly the five fields");
    std::string code = (*fields)["code"].get<std::string>();
    {
        std::lock_guard lock(m_mutex);
        // The code is erased before the other fields are compared, so an exchange with a wrong
        // secret uses it up too, and the client needs a new one.
        bool known = m_codes.erase(code) > 0;
        if (!known || (*fields)["client_id"] != m_client.appKey || (*fields)["client_secret"] != m_client.appSecret
            || (*fields)["redirect_uri"] != m_client.redirectURI || (*fields)["grant_type"] != "authorization_code")
            return serviceError("invalid_grant", kInvalidGrantCode, request.path);
    }
    return json({ { "access_token", m_account.accessToken }, { "remind_in", m_account.remindIn },
        { "expires_in", 157679999 }, { "uid", m_account.uid } });
}

// Serves both posting routes. The form is checked first, then the token, then the text, so a
// malformed upload with a wrong token is reported as malformed.
FakeHttpServer::Reply FakeBlipperApi::postStatus(const Request& request, bool withPicture)
{
    auto fields = exactly(decodeFields(request.query), { "access_token", "status" });
    if (!fields)
        return refuse(request.path + ": not the query of exactly access_token and status");
    Status status;
    const std::string token = (*fields)["access_token"].get<std::string>();
    status.text = (*fields)["status"].get<std::string>();
    auto type = request.header("Content-Type");
    const bool multipart = type && ns::hasPrefix(*type, "multipart/form-data");
    if (withPicture) {
        const Request::Part* picture = nullptr;
        int files = 0;
        Fields texts;
        // A part with a filename counts as a file, any other as text. Only the first file can
        // become the picture, and only under the name "pic"; the count then exposes further files.
        for (const auto& part : request.parts) {
            if (part.filename.empty())
                texts.emplace_back(part.name, part.content);
            else if (++files == 1 && part.name == "pic")
                picture = &part;
        }
        // The text parts must repeat the query's fields with the same values. fields holds a value
        // here, so a failed exactly(), being empty, also compares as different.
        if (!multipart || !picture || files != 1 || exactly(texts, { "access_token", "status" }) != fields)
            return refuse("upload: not the parts access_token, status and the file pic");
        status.picture = picture->content;
    } else if (multipart) {
        return refuse("update: a multipart header without a file");
    }
    if (token != m_account.accessToken)
        return serviceError("invalid_access_token", kInvalidTokenCode, request.path);
    if (status.text.empty())
        return serviceError("content is null", 20008, request.path);
    status.uid = m_account.uid;
    // Taking the id and appending happen under one lock, so the order of statuses() is the order
    // of the ids, even for posts that arrive together.
    std::lock_guard lock(m_mutex);
    long long id = m_nextStatusId++;
    m_statuses.push_back(status);
    return json({ { "id", id }, { "text", status.text }, { "user", { { "id", m_account.uid } } } });
}

FakeHttpServer::Reply FakeBlipperApi::showUser(const Request& request)
{
    auto fields = exactly(decodeFields(request.query), { "access_token", "uid" });
    if (!fields)
        return refuse("users/show: not the query access_token and uid");
    if ((*fields)["access_token"] != m_account.accessToken)
        return serviceError("invalid_access_token", kInvalidTokenCode, request.path);
    // The account is the only user there is; any other uid gets the service's error for an unknown
    // user.
    if ((*fields)["uid"] != m_account.uid)
        return serviceError("User does not exists!", 20003, request.path);
    return json({ { "id", m_account.uid }, { "screen_name", "博客用户" } });
}

}  // namespace fakes
