/*
 * Creates tasks, keeps them in a map by identifier until they end, and takes the session through
 * invalidation. The public task makers all go through addTask(), which refuses once invalidation
 * has begun, so each of them can return null. One mutex guards the map, the delegate and the two
 * invalidation flags, and is released before calls to tasks or the delegate. Invalidation sets a
 * flag first, then posts a check to the loop that tells the delegate once the map is empty.
 */
#include "platform/net/URLSession.h"

#include "platform/foundation/Value.h"
#include "platform/net/AuthenticationChallenge.h"
#include "platform/net/InputStream.h"
#include "platform/net/URL.h"

#include <cstdio>
#include <filesystem>

#include <stdlib.h>
#include <unistd.h>

namespace net {

void URLSessionDelegate::didReceiveChallenge(URLSession&, URLSessionTask&, AuthenticationChallenge& challenge)
{
    challenge.performDefaultHandling();
}

URLSession::URLSession(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop, URLSessionConfiguration configuration)
    : m_loop(loop)
    , m_configuration(std::move(configuration))
    , m_delegate(std::move(delegate))
{
}

std::shared_ptr<URLSession> URLSession::create(std::shared_ptr<URLSessionDelegate> delegate, ns::RunLoop& loop,
                                               URLSessionConfiguration configuration)
{
    // std::make_shared cannot reach the private constructor. Shared ownership is required, since
    // addTask() and the invalidation methods use weak_from_this() and shared_from_this().
    return std::shared_ptr<URLSession>(new URLSession(std::move(delegate), loop, std::move(configuration)));
}

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so the caller's delegate stays alive even if becomeInvalidIfDone() gives up
    // the session's own reference meanwhile.
    return m_delegate;
}

std::shared_ptr<URLSessionTask> URLSession::addTask(URLSessionTask::Kind kind, URLRequest request)
{
    // Identifiers are unique in the process, like the platform's.
    static std::atomic<std::uint64_t> nextIdentifier { 1 };
    // The flag test and the insertion share one lock, so no task can enter the map after
    // invalidation has begun. The counter is atomic because it serves all sessions, while this
    // mutex belongs to one.
    std::lock_guard lock(m_mutex);
    if (m_invalidating)
        return nullptr;
    std::uint64_t identifier = nextIdentifier++;
    std::shared_ptr<URLSessionTask> task(new URLSessionTask(weak_from_this(), kind, identifier, std::move(request)));
    m_tasks.emplace(identifier, task);
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::dataTaskWithRequest(URLRequest request)
{
    return addTask(URLSessionTask::Kind::Data, std::move(request));
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithRequest(URLRequest request, ns::Data body)
{
    // Read the size before the body is moved away.
    auto size = static_cast<std::int64_t>(body.size());
    request.setHTTPBody(std::move(body));
    auto task = addTask(URLSessionTask::Kind::Upload, std::move(request));
    if (task)
        task->m_expectedToSend = size;
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithRequest(URLRequest request, const std::filesystem::path& file)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    // The size alone does not prove a regular file, so type and read permission are asked
    // separately.
    if (ec || !std::filesystem::is_regular_file(file, ec) || ::access(file.c_str(), R_OK) != 0)
        return nullptr;
    // The declared length lets the body go out with a Content-Length
    // rather than chunked.
    request.setHTTPBody({});
    // Must follow the empty setHTTPBody() above, which would otherwise drop this stream.
    request.setHTTPBodyStream(InputStream::withFile(file));
    request.setValue(std::to_string(size), "Content-Length");
    auto task = addTask(URLSessionTask::Kind::Upload, std::move(request));
    if (task)
        task->m_expectedToSend = static_cast<std::int64_t>(size);
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTaskWithStreamedRequest(URLRequest request)
{
    return addTask(URLSessionTask::Kind::Upload, std::move(request));
}

namespace {

// Where downloads go: the system's temporary folder (TMPDIR), or "" when
// that names no folder.
std::string downloadPrefix()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // With a temporary folder of /tmp this gives "/tmp/download-".
    return ec ? std::string() : (folder / "download-").string();
}

// An empty file of our own in the temporary folder.
std::string makeDownloadFile()
{
    std::string prefix = downloadPrefix();
    if (prefix.empty())
        return {};
    std::string pattern = prefix + "XXXXXX";
    // mkstemp creates the file and overwrites the six X's in place, so `pattern` then holds the
    // real name. Only the name is kept; the descriptor is closed.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return pattern;
}

}  // namespace

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithRequest(URLRequest request)
{
    std::string path = makeDownloadFile();
    if (path.empty())
        return nullptr;
    auto task = addTask(URLSessionTask::Kind::Download, std::move(request));
    if (!task) {
        // The file exists before the task does, so a refused task must not leave it behind.
        std::remove(path.c_str());
        return nullptr;
    }
    task->m_download.path = std::move(path);
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithResumeData(const ns::Data& resumeData)
{
    // Parsing with exceptions off turns malformed input into a value that is not an object, which
    // the next test rejects.
    ns::Value value = ns::Value::parse(resumeData.begin(), resumeData.end(), nullptr, false);
    if (!value.is_object() || !value["url"].is_string() || !value["path"].is_string() || !value["offset"].is_number_integer())
        return nullptr;
    std::string path = value["path"];
    std::int64_t offset = value["offset"];
    std::error_code ec;
    // Only a partial file of ours, still as long as the resume data says.
    auto size = std::filesystem::file_size(path, ec);
    std::string prefix = downloadPrefix();
    // The path must be the download prefix plus a plain name: "/tmp/download-Ab12Cd" passes, while
    // a further slash, as in "/tmp/download-x/../y", is refused. The offset is tested for being
    // positive before the size comparison. If the temporary folder has changed since, the resume
    // data is refused too.
    if (ec || prefix.empty() || offset <= 0 || size != static_cast<std::uintmax_t>(offset) || !path.starts_with(prefix)
        || path.find('/', prefix.size()) != std::string::npos)
        return nullptr;
    auto url = URL::fromString(value["url"].get<std::string>());
    if (!url)
        return nullptr;
    URLRequest request(url);
    // With 1000 bytes on disk, positions 0 to 999 are present, so the request asks for
    // "bytes=1000-".
    request.setValue("bytes=" + std::to_string(offset) + "-", "Range");
    if (value["validator"].is_string())
        request.setValue(value["validator"].get<std::string>(), "If-Range");
    auto task = addTask(URLSessionTask::Kind::Download, std::move(request));
    if (task) {
        task->m_download.path = std::move(path);
        task->m_download.offset = offset;
    }
    return task;
}

bool URLSession::continueAsDownload(URLSessionTask& dataTask, const HTTPURLResponse& response, URLSessionDelegate& delegate)
{
    // The download joins the map before the data task leaves it, so the map is not empty in
    // between. During invalidation no download can be made, and the data task is left as it was.
    auto download = downloadTaskWithRequest(dataTask.originalRequest());
    if (!download)
        return false;
    // The transfer moves before the delegate is told, so the announced download task already has
    // it.
    dataTask.handOverTransfer(*download, response);
    delegate.didBecomeDownloadTask(*this, dataTask, *download);
    removeTask(dataTask);
    dataTask.endQuietly();
    return true;
}

URLSession::TaskLists URLSession::tasks() const
{
    // The lists are a snapshot, each in ascending identifier order, and keep their tasks alive.
    TaskLists lists;
    std::lock_guard lock(m_mutex);
    for (const auto& [identifier, task] : m_tasks) {
        switch (task->kind()) {
        case URLSessionTask::Kind::Data: lists.dataTasks.push_back(task); break;
        case URLSessionTask::Kind::Upload: lists.uploadTasks.push_back(task); break;
        case URLSessionTask::Kind::Download: lists.downloadTasks.push_back(task); break;
        }
    }
    return lists;
}

bool URLSession::isInvalidated() const
{
    std::lock_guard lock(m_mutex);
    // True as soon as invalidation begins, possibly well before the delegate's didBecomeInvalid().
    return m_invalidating;
}

void URLSession::invalidateAndCancel()
{
    std::vector<std::shared_ptr<URLSessionTask>> running;
    {
        std::lock_guard lock(m_mutex);
        m_invalidating = true;
        for (const auto& [identifier, task] : m_tasks)
            running.push_back(task);
    }
    // Cancel from a copy, outside the lock: removeTask() takes the same non-recursive mutex and
    // changes the map.
    for (const auto& task : running)
        task->cancel();
    m_loop.post([self = shared_from_this()] { self->becomeInvalidIfDone(); });
}

void URLSession::finishTasksAndInvalidate()
{
    {
        std::lock_guard lock(m_mutex);
        m_invalidating = true;
    }
    // Settles a session that has no tasks left. With tasks remaining the check returns early, and
    // it has to run again after the last one is removed, as removeTask() only erases.
    m_loop.post([self = shared_from_this()] { self->becomeInvalidIfDone(); });
}

void URLSession::removeTask(URLSessionTask& task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.erase(task.taskIdentifier());
}

// Tasks never resumed count as running: they hold invalidation back until
// they are resumed and end, or are cancelled.
void URLSession::becomeInvalidIfDone()
{
    std::shared_ptr<URLSessionDelegate> delegate;
    {
        std::lock_guard lock(m_mutex);
        // Several checks may be posted, for instance when both invalidation methods are called;
        // m_invalid lets just one reach the delegate.
        if (!m_invalidating || m_invalid || !m_tasks.empty())
            return;
        m_invalid = true;
        delegate = std::move(m_delegate);  // released after this last call
    }
    // Called without the lock, so the delegate can use session methods such as tasks() without
    // deadlock.
    if (delegate)
        delegate->didBecomeInvalid(*this, nullptr);
}

}  // namespace net
