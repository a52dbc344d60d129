#pragma once
// What a run loop's wait found readable, told to the handlers it runs: a
// handler that reads one of several fds learns whether the others are ready
// too without asking the system again.

#include <optional>
#include <vector>

namespace ns {

class WaitReadiness {
public:
    // While the handlers of one wait run on the calling thread: whether that
    // wait found `fd` readable. Nothing elsewhere, nor for an fd the wait did
    // not surely watch for reading: the caller has to look at it itself.
    static std::optional<bool> readable(int fd);

    // Held by a loop while it runs one wait's handlers. A handler may run a
    // loop of its own: the outer wait's set comes back when that one ends.
    class Scope {
        friend class WaitReadiness;

    public:
        Scope(const std::vector<int>& readable, const std::vector<int>& watchedForReading);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const Scope* m_outer;
        const std::vector<int>& m_readable;
        const std::vector<int>& m_watched;
    };
};

}  // namespace ns
