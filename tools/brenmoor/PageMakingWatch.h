#pragma once
// How the main loop fares while the key window's web views make their pages
// (their content came, their load has not finished): a repeating timer of
// kProbe seconds on the main loop counts the turns it fired while a page was
// being made, and notes how late it fired at most. A page made on the main
// loop would hold the timer back until it was made, and the timer would
// then fire once, late; a page made away from it lets the timer fire on.
// The tour says it for each screen on which a page was made.

#include <memory>
#include <string>

namespace ns {
class Timer;
}

class PageMakingWatch {
public:
    static constexpr double kProbe = 0.1;

    PageMakingWatch();
    ~PageMakingWatch();
    PageMakingWatch(const PageMakingWatch&) = delete;
    PageMakingWatch& operator=(const PageMakingWatch&) = delete;

    // Counts anew from now (the tour's next step).
    void reset();
    int turnsWhileMaking() const { return m_turnsWhileMaking; }
    // The seconds the timer fired late at most since reset(), while a page
    // was made or not.
    double mostLate() const { return m_mostLate; }
    // One line for the tour's output: the turns, the lateness and what the
    // shown web views show now; empty when no page was made since reset().
    std::string summary() const;

private:
    static bool aPageIsBeingMade();
    static std::string whatWebViewsShow();

    std::shared_ptr<ns::Timer> m_timer;
    double m_due { 0 };
    int m_turnsWhileMaking { 0 };
    double m_mostLate { 0 };
};
