/*
 * Keeps one table of maker functions keyed by an integer type, plus a single maker for the icon
 * sheet, in one shared instance. Registering fills the table; creating looks the maker up and
 * calls it, so a screen can be made once its maker is in.
 */
#include "social/CVSViewControllerFactory.h"

#include "platform/foundation/MainThread.h"
#include "social/CVUtils.h"

#include <exception>

CVSViewControllerFactory& CVSViewControllerFactory::sharedInstance()
{
    ns::requireMainThread();
    static CVSViewControllerFactory factory;
    return factory;
}

void CVSViewControllerFactory::registerScreen(int viewControllerType, ScreenMaker maker)
{
    // An empty std::function throws when called, so none is stored, and hasScreen can go by the
    // key alone.
    if (maker)
        m_screenMakers.insert_or_assign(viewControllerType, std::move(maker));
    else
        m_screenMakers.erase(viewControllerType);
}

void CVSViewControllerFactory::registerIconSheet(IconSheetMaker maker) { m_iconSheetMaker = std::move(maker); }

bool CVSViewControllerFactory::hasScreen(int viewControllerType) const
{
    return m_screenMakers.contains(viewControllerType);
}

std::shared_ptr<ui::ViewController> CVSViewControllerFactory::createViewController(
    int viewControllerType, std::shared_ptr<CVSocialControllerService> service) const
{
    auto found = m_screenMakers.find(viewControllerType);
    if (found == m_screenMakers.end())
        return nullptr;
    try {
        return found->second(std::move(service));
    } catch (const std::exception&) {
        CVUtils::outLog("create SocialViewController fail");
        return nullptr;
    }
}

std::shared_ptr<CVSocialIconSheet> CVSViewControllerFactory::createIconSheet(IconSheetParameters parameters) const
{
    // No exception is caught here, unlike in createViewController.
    return m_iconSheetMaker ? m_iconSheetMaker(std::move(parameters)) : nullptr;
}
