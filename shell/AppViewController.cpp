/*
 * Gives screens a common background and busy overlay, and one route for opening other screens. The
 * instance methods that push end in openFrom, which either pushes or logs why it could not, so
 * callers may pass on a null screen unchecked. Adverts go to SharedActions instead.
 */
#include "shell/AppViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "shell/AccountScreens.h"
#include "shell/AccountSession.h"
#include "shell/AppServices.h"
#include "shell/SVWaitingView.h"
#include "shell/SharedActions.h"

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
    // Before viewDidLoad there is no overlay, and the call is dropped, not remembered for later.
    if (m_appWaiting)
        m_appWaiting->startAnim();
}

void AppViewController::appStopAnim()
{
    if (m_appWaiting)
        m_appWaiting->stopAnim();
}

bool AppViewController::open(std::shared_ptr<ui::ViewController> screen, std::string_view what)
{
    return openFrom(*this, std::move(screen), what);
}

bool AppViewController::openFrom(
    ui::ViewController& from, std::shared_ptr<ui::ViewController> screen, std::string_view what)
{
    ui::NavigationController* navigation = from.navigationController();
    // Having no navigation stack is an expected case, for instance a screen that has not been
    // pushed yet.
    if (!screen || !navigation) {
        // The layout's name says which screen, in the log.
        std::string name = from.layoutName().empty() ? "screen" : from.layoutName();
        ns::log(ns::format(" %@: cannot open %@", name, std::string(what)));
        return false;
    }
    navigation->pushViewController(std::move(screen), true);
    return true;
}

void AppViewController::openHeld(const std::shared_ptr<ui::ViewController>& held)
{
    // A null screen is let through on purpose, so that open logs it. One already on a stack is
    // left where it is, without a log line or being brought forward.
    if (!held || !held->navigationController())
        open(held, "the held screen");
}

void AppViewController::openLoginOrAccountPage()
{
    std::shared_ptr<AccountScreens> screens = AppServices::shared().accountScreens();
    if (!screens) {
        // The null screen makes open write the usual "cannot open" line.
        open(nullptr, "the account screens");
        return;
    }
    if (AccountSession::isProductSiteUser())
        open(screens->accountOpeningPage(), "the account-opening page");
    else
        open(screens->loginScreen(false), "the login");
}

void AppViewController::showAdvert(const ns::Value& record)
{
    if (auto actions = SharedActions::manager())
        actions->veVazuzoAdvertShow(record);
    else
        ns::log(" no shared actions for the advert");
}
