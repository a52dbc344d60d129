#pragma once
// The file-upload server's "/fileUpload.php" and the data server's share-
// page form "/society/share/gkline_create.php", both multipart POSTs whose
// parts must come exactly in their order and be signed:
//   upload: time, user_id, file_code, file_kind, key, upload_file (a JPEG,
//           content type "image/jpg"); key = md5(time file_code file_kind
//           time_key uploadKey)
//   share:  user_id, text, file_code "share", file_kind "image",
//           file_relative_path, token, time, key; key = md5(token time_key
//           communityKey)
// Anything else is refused with 400. An upload whose file name starts with
// "refuse" is answered {"code": 1, "msg": "文件过大"}; others are stored
// and answered with their relative path, and a share page for a stored path
// gets "share_url". One server serves both roles in tests; a server of
// another role can take both with uploadReply and sharePageReply (the
// simulator's data server), and the links can point at a page of its own.
#include "platform/foundation/Data.h"
#include "tests/fakes/FakeUploadServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakes {

class FakeShareUploadService {
public:
    struct Part {
        std::string name;
        std::string fileName;  // empty for a text part
        std::string contentType;
        std::string body;
    };

    FakeShareUploadService(std::string uploadKey, std::string communityKey);

    // The parts of a multipart body; nullopt when it is not one.
    static std::optional<std::vector<Part>> parseMultipart(std::string_view contentType, std::string_view body);

    std::vector<std::vector<Part>> shareRequests();
    std::string url(std::string_view path) const { return m_server.url(path); }
    // The upload and the share-page form as another server received them
    // (their parts).
    FakeHttpServer::Reply uploadReply(const FakeHttpServer::Request& request);
    FakeHttpServer::Reply sharePageReply(const FakeHttpServer::Request& request);
    // Share links become `pageUrl` + "?file=" + the relative path (by default
    // a page on an example host nobody serves).
    void setSharePage(std::string pageUrl);
    // The JPEG stored under a relative path.
    std::optional<std::string> storedFile(const std::string& path);
    // Every later request is answered 500.
    void setFailing(bool failing);

private:
    std::pair<int, std::string> answer(const FakeHttpServer::Request& request);
    std::pair<int, std::string> upload(const std::vector<Part>& parts);
    std::pair<int, std::string> sharePage(const std::vector<Part>& parts);
    static std::vector<Part> partsOf(const FakeHttpServer::Request& request);
    static FakeHttpServer::Reply reply(std::pair<int, std::string> answer);

    std::string m_uploadKey;
    std::string m_communityKey;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_stored;  // relative path: JPEG
    std::string m_sharePage;
    std::vector<std::vector<Part>> m_shareRequests;
    bool m_failing { false };
    FakeUploadServer m_server;  // last: stops before the rest goes
};

}  // namespace fakes
