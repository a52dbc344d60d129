#pragma once
// One transfer of a URLSession. Created suspended; resume() starts it,
// suspend() pauses it (the server is not read meanwhile), cancel() ends it
// with a cancelled error. Thread-safe.

#include "platform/foundation/Guarded.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace net {

class URLConnection;
class URLSession;

class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    enum class Kind { Data, Upload, Download };
    enum State : long { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };
    // The size when it is not known.
    static constexpr std::int64_t kTransferSizeUnknown = -1;

    ~URLSessionTask();
    URLSessionTask(const URLSessionTask&) = delete;
    URLSessionTask& operator=(const URLSessionTask&) = delete;

    std::uint64_t taskIdentifier() const { return m_identifier; }
    Kind kind() const { return m_kind; }
    State state() const;
    const URLRequest& originalRequest() const { return m_originalRequest; }
    std::optional<HTTPURLResponse> response() const;
    std::int64_t countOfBytesExpectedToSend() const { return m_expectedToSend; }

    void resume();
    void suspend();
    // Whether the transfer has stopped reading from the server: suspended,
    // and data came that was held back (it comes again after resume()).
    bool isReceivingPaused() const { return m_receivingPaused; }
    void cancel();
    // Download tasks: cancels and gives the data to resume from (empty when
    // the server offers no byte ranges or nothing was received), on the
    // session's loop thread.
    void cancelByProducingResumeData(std::function<void(const ns::Data& resumeData)> completion);

    // Called, on whichever thread changed it, with the old and new state
    // each time the state is set (also when it is set to the same value).
    using StateObserver = std::function<void(URLSessionTask&, State oldState, State newState)>;
    void setStateObserver(StateObserver observer);

private:
    friend class URLSession;
    class Connector;

    URLSessionTask(std::weak_ptr<URLSession> session, Kind kind, std::uint64_t identifier, URLRequest request);
    void setState(State state);
    // Loop thread.
    void finish(const ns::Error* error);
    void cancelFromLoop();
    // A data task going on as `download`: the connection, its response and
    // the bytes still to come move over; this task ends without a
    // completion (endQuietly, once the delegate has heard of the change).
    void handOverTransfer(URLSessionTask& download, const HTTPURLResponse& response);
    void endQuietly();

    // Download state, on the loop thread.
    struct Download {
        std::string path;
        std::FILE* file { nullptr };
        std::int64_t offset { 0 };  // bytes already in the file when resumed
        std::int64_t written { 0 };
        std::int64_t expected { kTransferSizeUnknown };
        std::optional<std::string> validator;  // ETag for If-Range
        bool acceptsRanges { false };
    };
    void startDownloadFile(const HTTPURLResponse& response);
    void discardDownloadFile();

    std::weak_ptr<URLSession> m_session;
    const Kind m_kind;
    const std::uint64_t m_identifier;
    const URLRequest m_originalRequest;
    std::int64_t m_expectedToSend { kTransferSizeUnknown };

    mutable std::mutex m_mutex;
    State m_state { Suspended };
    ns::Guarded<StateObserver> m_observer;
    ns::Guarded<std::optional<HTTPURLResponse>> m_response;
    std::shared_ptr<Connector> m_connector;
    std::shared_ptr<URLConnection> m_connection;
    bool m_finished { false };
    std::atomic<bool> m_receivingPaused { false };  // loop thread writes
    Download m_download;
};

}  // namespace net
