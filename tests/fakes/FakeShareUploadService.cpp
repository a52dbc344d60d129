/*
 * Checks, stores and answers two signed multipart forms: an image upload, and a share page that
 * refers to an uploaded image. Requests to its own server go through answer and parseMultipart,
 * while those another server has already split come in through uploadReply and sharePageReply;
 * both ways end in upload and sharePage. A form with wrong parts or a wrong key gets a 400, and a
 * refusal by the service itself is a 200 with a non-zero code. An upload has to come first,
 * because sharePage gives a link only for a path in m_stored. The mutex guards stored files,
 * recorded forms and settings.
 */
#include "tests/fakes/FakeShareUploadService.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "tests/fakes/FakePeer.h"

#include <algorithm>

namespace fakes {

namespace {

// Returns the quoted value after name=", or nullopt when the name or the closing quote is absent.
// The first match wins, so "name" relies on standing before "filename", whose ending matches as
// well.
std::optional<std::string> parameter(std::string_view header, std::string_view name)
{
    std::string key = std::string(name) + "=\"";
    std::size_t at = header.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += key.size();
    std::size_t end = header.find('"', at);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(header.substr(at, end - at));
}

bool namesAre(const std::vector<FakeShareUploadService::Part>& parts, const std::vector<std::string_view>& names)
{
    // Sizes are compared first, so std::equal cannot run past the shorter list. Callers then pick
    // parts by their position.
    return parts.size() == names.size()
        && std::equal(parts.begin(), parts.end(), names.begin(), [](const auto& part, std::string_view name) {
               return part.name == name;
           });
}

// The last six characters, so "1700000123" gives "000123"; a shorter time is used whole.
std::string timeKeyOf(const std::string& time) { return time.size() > 6 ? time.substr(time.size() - 6) : time; }

}  // namespace

// Walks from delimiter to delimiter and gives up with nullopt on the first thing out of place,
// never returning a partial list.
std::optional<std::vector<FakeShareUploadService::Part>> FakeShareUploadService::parseMultipart(std::string_view contentType,
    std::string_view body)
{
    std::size_t at = contentType.find("boundary=");
    if (!ns::hasPrefix(contentType, "multipart/form-data") || at == std::string_view::npos)
        return std::nullopt;
    // The 9 is the length of "boundary=". Everything after it counts as the boundary, so it must
    // be unquoted and the last parameter.
    std::string delimiter = "--" + std::string(contentType.substr(at + 9));
    std::vector<Part> parts;
    std::size_t position = body.find(delimiter);
    // The body must open with the delimiter; text before the first part is not accepted.
    if (position != 0)
        return std::nullopt;
    while (true) {
        // Here position always stands at the start of a delimiter. Two dashes after it close the
        // body, and a line break opens another part.
        position += delimiter.size();
        if (body.substr(position, 2) == "--")
            return parts;
        if (body.substr(position, 2) != "\r\n")
            return std::nullopt;
        position += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", position);
        // The line break before a delimiter belongs to the delimiter and not to the content, so a
        // file's bytes come out exact.
        std::size_t next = body.find("\r\n" + delimiter, position);
        if (headersEnd == std::string_view::npos || next == std::string_view::npos || headersEnd > next)
            return std::nullopt;
        Part part;
        std::string_view headers = body.substr(position, headersEnd - position);
        for (const std::string& line : ns::split(headers, "\r\n")) {
            if (ns::hasPrefix(line, "Content-Disposition: form-data;")) {
                part.name = parameter(line, "name").value_or("");
                part.fileName = parameter(line, "filename").value_or("");
            } else if (ns::hasPrefix(line, "Content-Type: ")) {
                // Skips the 14 characters of "Content-Type: ".
                part.contentType = line.substr(14);
            }
        }
        // The 4 is the blank line that ends the headers. A part with empty content has next
        // exactly 4 past headersEnd, which gives length 0.
        part.body = std::string(body.substr(headersEnd + 4, next - headersEnd - 4));
        parts.push_back(std::move(part));
        // Steps over the line break to put position back on the delimiter.
        position = next + 2;
    }
}

FakeShareUploadService::FakeShareUploadService(std::string uploadKey, std::string communityKey)
    : m_uploadKey(std::move(uploadKey))
    , m_communityKey(std::move(communityKey))
{
    m_server.setResponder([this](const FakeHttpServer::Request& request) { return answer(request); });
}

// Only answer reads this, so forms passed in through uploadReply and sharePageReply are still
// handled.
void FakeShareUploadService::setFailing(bool failing)
{
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

std::pair<int, std::string> FakeShareUploadService::answer(const FakeHttpServer::Request& request)
{
    {
        // The lock ends with this block because upload and sharePage take the same mutex again.
        std::lock_guard lock(m_mutex);
        if (m_failing)
            return { 500, "internal error" };
    }
    if (request.method != "POST")
        return { 405, "POST only" };
    auto parts = parseMultipart(request.header("Content-Type").value_or(""), request.body);
    if (!parts)
        return { 400, "multipart body expected" };
    if (request.path == "/fileUpload.php")
        return upload(*parts);
    if (request.path == "/society/share/gkline_create.php")
        return sharePage(*parts);
    return { 404, "not found" };
}

std::pair<int, std::string> FakeShareUploadService::upload(const std::vector<Part>& parts)
{
    if (!namesAre(parts, { "time", "user_id", "file_code", "file_kind", "key", "upload_file" }))
        return { 400, "bad form" };
    const auto& file = parts[5];
    const std::string& time = parts[0].body;
    // The time counts twice, whole as the first item and shortened as the fourth. The order of the
    // items is part of the signature.
    std::string key = FakePeer::signature({ time, parts[2].body, parts[3].body, timeKeyOf(time), m_uploadKey });
    // FF D8 are the two bytes every JPEG starts with.
    if (parts[4].body != key || file.contentType != "image/jpg" || file.fileName.empty()
        || !ns::hasPrefix(file.body, "\xFF\xD8"))
        return { 400, "bad upload" };
    // Tested after the signature, so a badly signed form gets a 400 even under such a name.
    // Nothing is stored.
    if (ns::hasPrefix(file.fileName, "refuse"))
        return { 200, ns::Value({ { "code", 1 }, { "msg", "文件过大" } }).dump() };
    std::string path = "/upload/" + file.fileName;
    std::lock_guard lock(m_mutex);
    // A second upload under the same name replaces the first.
    m_stored[path] = file.body;
    return { 200, ns::Value({ { "code", 0 }, { "msg", "" }, { "file_name", file.fileName }, { "file_relative_path", path } }).dump() };
}

std::pair<int, std::string> FakeShareUploadService::sharePage(const std::vector<Part>& p)
{
    if (!namesAre(p, { "user_id", "text", "file_code", "file_kind", "file_relative_path", "token", "time", "key" }))
        return { 400, "bad form" };
    if (p[2].body != "share" || p[3].body != "image"
        || p[7].body != FakePeer::signature({ p[5].body, timeKeyOf(p[6].body), m_communityKey }))
        return { 400, "bad share form" };
    std::lock_guard lock(m_mutex);
    // Recorded before the file is looked up, so shareRequests also shows well-signed forms that
    // name an unknown path.
    m_shareRequests.push_back(p);
    if (!m_stored.contains(p[4].body))
        return { 200, ns::Value({ { "code", 2 }, { "msg", "no such file" } }).dump() };
    // The stored path starts with a slash, so it follows the default prefix directly:
    // "/upload/a.jpg" ends up as "s/upload/a.jpg".
    std::string link = m_sharePage.empty() ? "http://share.brenmoor.example/s" + p[4].body
                                           : m_sharePage + "?file=" + p[4].body;
    return { 200, ns::Value({ { "code", 0 }, { "share_url", link } }).dump() };
}

// Copies the other server's parts into Part in its field order, so both ways in share the same
// checks.
std::vector<FakeShareUploadService::Part> FakeShareUploadService::partsOf(const FakeHttpServer::Request& request)
{
    std::vector<Part> parts;
    for (const auto& part : request.parts)
        parts.push_back({ part.name, part.filename, part.contentType, part.content });
    return parts;
}

FakeHttpServer::Reply FakeShareUploadService::reply(std::pair<int, std::string> answer)
{
    return FakeHttpServer::Reply(std::move(answer.second), answer.first).type("application/json");
}

FakeHttpServer::Reply FakeShareUploadService::uploadReply(const FakeHttpServer::Request& request)
{
    return reply(upload(partsOf(request)));
}

FakeHttpServer::Reply FakeShareUploadService::sharePageReply(const FakeHttpServer::Request& request)
{
    return reply(sharePage(partsOf(request)));
}

void FakeShareUploadService::setSharePage(std::string pageUrl)
{
    std::lock_guard lock(m_mutex);
    m_sharePage = std::move(pageUrl);
}

std::optional<std::string> FakeShareUploadService::storedFile(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto found = m_stored.find(path);
    return found != m_stored.end() ? std::optional(found->second) : std::nullopt;
}

std::vector<std::vector<FakeShareUploadService::Part>> FakeShareUploadService::shareRequests()
{
    std::lock_guard lock(m_mutex);
    return m_shareRequests;
}

}  // namespace fakes
