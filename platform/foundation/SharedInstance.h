#pragma once
// A process-wide instance made on first use, for the services that have one
// (their `shared()` reads a SharedInstance<T>). Creation is locked, so two
// threads asking at once get the same object. reset() only lets go of it:
// blocks that still hold it (a shared_ptr, never `this` or a reference)
// keep it until they end, and the next get() makes a fresh one (tests start
// clean this way). A class whose constructor is private names
// `friend class ns::SharedInstance<T>;`.

#include <memory>
#include <mutex>
#include <utility>

namespace ns {

template <typename T>
class SharedInstance {
public:
    SharedInstance() = default;
    SharedInstance(const SharedInstance&) = delete;
    SharedInstance& operator=(const SharedInstance&) = delete;

    std::shared_ptr<T> get()
    {
        std::lock_guard lock(m_mutex);
        if (!m_instance)
            m_instance.reset(new T());
        return m_instance;
    }

    // Lets go of the instance and answers it (null when none was made).
    std::shared_ptr<T> reset()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_instance, nullptr);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<T> m_instance;
};

}  // namespace ns
