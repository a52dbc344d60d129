#pragma once
// A screen of a part of the app that is not built yet: the base screen with
// the screen's name as its title and, in the middle, as a label. It may
// offer buttons to the built screens it will open once it exists itself.

#include "shell/AppViewController.h"

#include <functional>
#include <vector>

class PlaceholderScreen : public AppViewController {
public:
    explicit PlaceholderScreen(std::string screenName);

    // A button under the name that pushes the screen `make` gives; with
    // `keep`, the first screen made is pushed again on later taps.
    struct Link {
        std::string title;
        std::function<std::shared_ptr<ui::ViewController>()> make;
        bool keep { false };
        std::shared_ptr<ui::ViewController> kept {};
    };

    const std::string& screenName() const { return m_screenName; }
    void setLinks(std::vector<Link> links) { m_links = std::move(links); }
    void viewDidLoad() override;

private:
    void open(Link& link);

    std::string m_screenName;
    std::vector<Link> m_links;
};
