/*
 * Keeps one factory per handler class name and makes handlers on request, so callers need only the
 * name. Registration is held to the main thread.
 */
#include "social/CVSocialHandlerRegistry.h"

#include "platform/foundation/MainThread.h"

CVSocialHandlerRegistry& CVSocialHandlerRegistry::shared()
{
    static CVSocialHandlerRegistry registry;
    return registry;
}

void CVSocialHandlerRegistry::registerHandler(std::string className, Factory factory)
{
    ns::requireMainThread();
    // A second registration under the same name replaces the first.
    m_factories.insert_or_assign(std::move(className), std::move(factory));
}

void CVSocialHandlerRegistry::unregisterHandler(std::string_view className)
{
    if (auto found = m_factories.find(className); found != m_factories.end())
        m_factories.erase(found);
}

bool CVSocialHandlerRegistry::contains(std::string_view className) const
{
    return m_factories.find(className) != m_factories.end();
}

std::shared_ptr<CVSocialSnsHandler> CVSocialHandlerRegistry::handler(std::string_view className) const
{
    auto found = m_factories.find(className);
    // An empty factory is answered like an unknown name, although contains() reports true for it.
    if (found == m_factories.end() || !found->second)
        return nullptr;
    return found->second();
}
