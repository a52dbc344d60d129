#pragma once
// What a screen offers a layout file: outlets (its view members, filled by
// name) and actions (closures, connected by name to controls' events). A
// screen registers each once, usually in its constructor.

#include <functional>
#include <type_traits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Control;
class View;

class LayoutBindings {
public:
    using ControlAction = std::function<void(Control& sender)>;

    struct Outlet {
        // Whether the view has the outlet's type, and storing it.
        std::function<bool(const View& view)> accepts;
        std::function<void(std::shared_ptr<View> view)> assign;
    };

    template <typename T>
    void bindOutlet(std::string name, std::shared_ptr<T>& slot)
    {
        m_outlets[std::move(name)] = Outlet {
            [](const View& view) {
                if constexpr (std::is_base_of_v<T, View>)
                    return true;  // every view is one
                else
                    return dynamic_cast<const T*>(&view) != nullptr;
            },
            [&slot](std::shared_ptr<View> view) { slot = std::dynamic_pointer_cast<T>(std::move(view)); },
        };
    }
    void bindAction(std::string name, ControlAction action) { m_actions[std::move(name)] = std::move(action); }
    void bindAction(std::string name, std::function<void()> action);

    const Outlet* outlet(std::string_view name) const;
    const ControlAction* action(std::string_view name) const;
    std::vector<std::string> outletNames() const;

private:
    std::map<std::string, Outlet, std::less<>> m_outlets;
    std::map<std::string, ControlAction, std::less<>> m_actions;
};

}  // namespace ui
