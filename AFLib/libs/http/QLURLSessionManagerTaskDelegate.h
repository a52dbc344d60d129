#pragma once
// What the session manager keeps for each task it made: the bytes received
// so far, the task's progress, and the caller's completion handler, which
// it calls once the task has ended and its body has been serialised.

#include "AFLib/libs/http/QLURLResponseSerialization.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPURLResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace net {
class URLSessionTask;
}
namespace ns {
class Progress;
}
class QLURLSessionManager;

class QLURLSessionManagerTaskDelegate {
public:
    using CompletionHandler = std::function<void(const std::optional<net::HTTPURLResponse>& response,
                                                 const QLResponseObject& responseObject,
                                                 const std::optional<ns::Error>& error)>;

    // Where a finished download goes: given the temporary location and the
    // response, the path to move the file to.
    using Destination = std::function<std::string(const std::string& temporaryLocation,
                                                  const std::optional<net::HTTPURLResponse>& response)>;

    // `progress` starts with a total of 0 when none is given.
    QLURLSessionManagerTaskDelegate(std::weak_ptr<QLURLSessionManager> manager, CompletionHandler completionHandler,
                                    Destination destination = nullptr, std::shared_ptr<ns::Progress> progress = nullptr);

    const std::shared_ptr<ns::Progress>& progress() const { return m_progress; }
    // Bytes sent or written so far out of the expected total.
    void didTransfer(std::int64_t totalBytes, std::int64_t totalBytesExpected);

    void didReceiveData(std::span<const std::uint8_t> data);
    ns::Data data() const;
    // Serialises the body (unless there is a transport error), calls the
    // completion handler on the manager's completion queue and group, then
    // posts the task-complete notification on the main queue.
    // Moves the file to the chosen destination (the temporary location
    // itself without a destination block); a failed move is announced by
    // the file-manager-error notification with the task (see moveFile).
    void didFinishDownloading(const std::shared_ptr<net::URLSessionTask>& task, const std::string& location);
    std::optional<std::string> downloadFileURL() const;

    void didComplete(const std::shared_ptr<net::URLSessionTask>& task, const ns::Error* error);

    // Moves a downloaded file; a failure posts the file-manager-error
    // notification with the task and returns false.
    static bool moveFile(const std::shared_ptr<net::URLSessionTask>& task, const std::string& from, const std::string& to);

private:
    std::weak_ptr<QLURLSessionManager> m_manager;
    mutable std::mutex m_mutex;
    ns::Data m_mutableData;
    CompletionHandler m_completionHandler;
    Destination m_destination;
    const std::shared_ptr<ns::Progress> m_progress;
    std::optional<std::string> m_downloadFileURL;
};
