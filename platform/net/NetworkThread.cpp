#include "platform/net/NetworkThread.h"

#include <pthread.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace net {

ns::RunLoop& NetworkThread::named(std::string_view name)
{
    static std::mutex mutex;
    static auto* loops = new std::map<std::string, ns::RunLoop*, std::less<>>();
    std::lock_guard lock(mutex);
    if (auto found = loops->find(name); found != loops->end())
        return *found->second;
    std::promise<ns::RunLoop*> started;
    std::thread([&started, threadName = std::string(name)] {
        // Linux keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
        ns::RunLoop& own = ns::RunLoop::current();
        started.set_value(&own);
        // Nothing stops this loop: it serves every connection for the
        // life of the process, waiting in epoll while there is no work.
        own.run();
    }).detach();
    ns::RunLoop* loop = started.get_future().get();
    loops->emplace(std::string(name), loop);
    return *loop;
}

}  // namespace net
