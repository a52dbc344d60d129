#pragma once
// A process-wide instance made on first use. Creation is locked so that two
// threads asking at once get the same object; tests reset it to start clean.

#include <memory>
#include <mutex>

template <typename T>
class AFShared {
public:
    std::shared_ptr<T> get()
    {
        std::lock_guard lock(m_mutex);
        if (!m_instance)
            m_instance = std::make_shared<T>();
        return m_instance;
    }

    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_instance.reset();
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<T> m_instance;
};
