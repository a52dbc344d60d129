#pragma once
// The about and contact menu of the home tab: account opening (the fourth
// tab), the hotline, the operator's mobile site, the Mingle page, the
// feedback mail and the about page.

#include "shell/ContactMenu.h"

#include <memory>

class QVAboutView : public ContactMenu {
public:
    static constexpr std::size_t kAccountOpeningTab = 3;

    QVAboutView();
    // The home screen that opened this menu; its tab bar is switched.
    void setHome(std::weak_ptr<ui::ViewController> home) { m_home = std::move(home); }

private:
    void openAccountOpening();

    std::weak_ptr<ui::ViewController> m_home;
};
