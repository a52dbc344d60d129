#include "shell/AppViewController.h"

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"
#include "shell/SVWaitingView.h"

AppViewController::AppViewController(std::string layoutName)
    : ui::ViewController(std::move(layoutName))
{
}

AppViewController::~AppViewController() = default;

void AppViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(cg::Color::fromRGB255(239, 239, 244));
    m_appWaiting = std::make_shared<SVWaitingView>();
    m_appWaiting->initView();
    root->addSubview(m_appWaiting);
    root->bringSubviewToFront(*m_appWaiting);
}

void AppViewController::appStartAnim()
{
    if (m_appWaiting)
        m_appWaiting->startAnim();
}

void AppViewController::appStopAnim()
{
    if (m_appWaiting)
        m_appWaiting->stopAnim();
}
