#pragma once
// Screens by name. The start-up registers every screen that stands on its
// own (shell/app/AppScreens.cpp, one line each) with the way a person
// reaches it in the app. Screens of the lower layers open the screens of
// higher ones through it (the about menu's web page, the tools' calculator),
// and the desktop program opens any of them with --screen NAME, lists them
// with --screens and visits them in its tour. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

class ScreenRegistry {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;
    struct Entry {
        std::string name;  // the screen's class, as --screen takes it
        std::string wayIn;  // the taps that lead there in the app, or why none do
        Factory make;
    };

    static ScreenRegistry& shared();

    // A name added again replaces the earlier entry in its place.
    void add(std::string name, std::string wayIn, Factory make);
    // A new screen of that name; null when the name is unknown or its
    // factory makes none.
    std::shared_ptr<ui::ViewController> make(const std::string& name) const;
    const Entry* find(const std::string& name) const;
    // In the order they were added.
    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};
