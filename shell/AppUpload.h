#pragma once
// Turns an image into a public share page in two signed steps: a multipart
// upload of its JPEG bytes to the file-upload server ("/fileUpload.php"),
// then a share page for the uploaded file from the data server
// ("/society/share/gkline_create.php"). Every request has its own
// completion, so overlapping shares each get their own answer:
//   upload:      (0, relative path), (1, the server's "msg" or ""), (-1, "") transport failure
//   share page:  (0, share URL), (1, "") refused or unreadable, (-1, "") transport failure
// Any failed upload, a transport failure included, reaches the share
// completion as (1, ""); -1 there is the share-page request's own transport
// failure.
// Completions run on the main queue. Call on the main thread.

#include "platform/foundation/ValueFwd.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <memory>
#include <string>

class AppUpload {
public:
    using Completion = std::function<void(int code, const std::string& text)>;

    static std::shared_ptr<AppUpload> manager();

    // The share image's file name for the stored user ("0" without one).
    static std::string shareImageName();

    void uploadImage(const ns::Data& jpeg, const std::string& fileKind, const std::string& fileCode,
        const std::string& fileName, Completion completion);
    void serverShareUrlCreateWithUploadImage(const ns::Data& jpeg, const std::string& text, Completion completion);
    void serverShareUrl(const std::string& relativePath, const std::string& text, Completion completion);

private:
    using Part = std::pair<std::string, std::string>;
    static void post(const std::string& url, std::vector<Part> parts, const ns::Data* file, const std::string& fileName,
        std::function<void(std::optional<ns::Value> reply)> answered, std::function<void()> failed);
};
