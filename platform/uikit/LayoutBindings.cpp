/*
 * Wraps closures that take no sender as control actions and looks up outlets and actions by name;
 * the loader checks each name through these lookups before it assigns or connects.
 */
#include "platform/uikit/LayoutBindings.h"

namespace ui {

void LayoutBindings::bindAction(std::string name, std::function<void()> action)
{
    bindAction(std::move(name), ControlAction([action = std::move(action)](Control&) {
        // An empty closure still registers its name, and firing it does nothing.
        if (action)
            action();
    }));
}

const LayoutBindings::Outlet* LayoutBindings::outlet(std::string_view name) const
{
    auto it = m_outlets.find(name);
    return it == m_outlets.end() ? nullptr : &it->second;
}

const LayoutBindings::ControlAction* LayoutBindings::action(std::string_view name) const
{
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : &it->second;
}

std::vector<std::string> LayoutBindings::outletNames() const
{
    std::vector<std::string> names;
    for (auto& [name, setter] : m_outlets)
        names.push_back(name);
    return names;
}

}  // namespace ui
