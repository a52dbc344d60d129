#pragma once
// The live news-flash settings: which importance levels are shown
// ("LIVE_REFRESH_HIGH", "_MIDDLE", "_LOW", texts "1" / "0") under a master
// switch, the push status, and the alert sound's name ("MUSIC_NAME", shown
// as "三全音" until one is chosen).

#include "platform/uikit/ViewController.h"

namespace ui {
class Label;
class Switch;
}

class M0002 : public ui::ViewController {
public:
    explicit M0002(std::string layoutName = "M0002");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void statusRefresh();
    void change();
    void levelSwitched(ui::Switch& level);

private:
    std::shared_ptr<ui::Switch> m_change;
    std::shared_ptr<ui::Switch> m_high;
    std::shared_ptr<ui::Switch> m_middle;
    std::shared_ptr<ui::Switch> m_low;
    std::shared_ptr<ui::Switch> m_reciveLive;
    std::shared_ptr<ui::Label> m_statuText;
    std::shared_ptr<ui::Label> m_smsName;
    std::shared_ptr<ui::Label> m_detailText;
};
