#pragma once
// The bottom share panel: a dim layer over the whole window with a 70-point
// white strip at its foot holding one button per sharing target whose app
// is installed (Blipper, Mingle chat, Mingle moments), or an install hint.
// A tap on a target hides the panel and tells the delegate the target's
// platform key; a touch on the dim layer only hides it, and so does Escape:
// while it shows it takes the window's keys (a KeyOverlay). The panel
// chooses; it sends nothing. Main thread only.
//
//   auto panel = std::make_shared<QVShareView>();
//   panel->setDelegate(screen);
//   panel->initView(1, 0);
//   panel->show();
//   screen->view()->addSubview(panel);

#include "platform/foundation/Value.h"
#include "platform/uikit/KeyOverlay.h"

#include <memory>
#include <string>

namespace ui {
class Control;
}

class QVShareViewDelegate {
public:
    virtual ~QVShareViewDelegate() = default;
    virtual void qvShareViewSelectedSnsType(const std::string& snsType) {}
};

class QVShareView : public ui::KeyOverlay {
public:
    static constexpr double kStripHeight = 70;
    static constexpr const char* kInstallHint = "请安装Blipper或觅聊客户端";

    QVShareView();

    void setDelegate(std::weak_ptr<QVShareViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // Orientation 1 lays the panel out over the window as it stands; any
    // other value with the window's width and height swapped. `offsetFoot`
    // lifts the strip off the bottom edge.
    void initView(int orientation, double offsetFoot);
    void show();
    void hidden();

    // The targets offered, in order: {"name", "imageName", "snsType"}.
    const ns::Value& shareArray() const { return m_shareArray; }
    bool isCanShare() const { return m_isCanShare; }
    const std::shared_ptr<ui::View>& strip() const { return m_strip; }

    void touchesEnded(const std::vector<ui::Touch>& touches) override;
    bool cancelByKey() override;

private:
    void shareData();
    void subView();
    void shareButAction(ui::Control& sender);

    std::weak_ptr<QVShareViewDelegate> m_delegate;
    ns::Value m_shareArray = ns::Value::array();
    bool m_isCanShare { false };
    int m_orientation { 1 };
    double m_offsetFoot { 0 };
    std::shared_ptr<ui::View> m_strip;
};
