#pragma once
// Builds a view tree from a layout file and binds it to a screen.
//
// A layout file is JSON: one view object, with
//   "class"     "View", "Label", "Button", ... or a class a screen registered;
//   "frame"     [x, y, width, height];
//   properties  by the platform's names ("text", "textColor", "font", "tag",
//               "hidden", "backgroundColor", "image", ...; see the .cpp);
//   "outlet"    the screen member that receives the view;
//   "actions"   { "touchUpInside": "onRefresh", ... } for controls;
//   "subviews"  [ view objects ].
// Colours are "#rrggbb", "#rrggbbaa" or a platform colour name; images are
// named images; fonts are { "size": 15, "bold": true } or { "name": ... }.
//
// Loading is all or nothing: a file that is missing or malformed, an
// unknown class or property, an outlet or action the screen did not
// register, an outlet of the wrong type, or a registered outlet that the
// file lacks gives no view and an error naming the file and the name.
// Nothing is bound then.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ns {
class Bundle;
}

namespace ui {

class LayoutBindings;
class View;

class LayoutLoader {
public:
    using Factory = std::function<std::shared_ptr<View>()>;

    // A true-or-false property of a registered class's views: `set` puts a
    // file's value on a view of the class, `get` reads it back.
    struct BooleanProperty {
        std::string key;
        std::function<bool(const View&)> isOf;
        std::function<void(View&, bool)> set;
        std::function<bool(const View&)> get;
    };
    template <typename V>
    static BooleanProperty booleanProperty(std::string key, void (V::*set)(bool), bool (V::*get)() const)
    {
        return { std::move(key), [](const View& view) { return dynamic_cast<const V*>(&view) != nullptr; },
            [set](View& view, bool value) { (static_cast<V&>(view).*set)(value); },
            [get](const View& view) { return (static_cast<const V&>(view).*get)(); } };
    }

    static constexpr const char* kErrorDomain = "ui.LayoutErrorDomain";
    enum ErrorCode : long {
        NotFound = 1,
        Malformed = 2,
        UnknownClass = 3,
        BadProperty = 4,
        UnknownOutlet = 5,
        UnknownAction = 6,
        MissingOutlet = 7,
        OutletType = 8,
    };

    // A class of the system's own views for layout files. Its properties are
    // those of the platform class it derives from, and `properties` of its
    // own (a library above this one registers its views so).
    static void registerClass(std::string name, Factory factory, std::vector<BooleanProperty> properties = {});

    // <resources>/layouts/<name>.json of the bundle (the main one by
    // default). Without bindings (a preview), outlets and actions are not
    // bound or checked.
    static std::shared_ptr<View> load(std::string_view name, LayoutBindings* bindings, ns::ErrorOut error = nullptr);
    static std::shared_ptr<View> load(std::string_view name, const ns::Bundle& bundle, LayoutBindings* bindings,
        ns::ErrorOut error = nullptr);
    static std::shared_ptr<View> loadFile(const std::filesystem::path& path, LayoutBindings* bindings,
        ns::ErrorOut error = nullptr);
    // `fileName` names the source in messages.
    static std::shared_ptr<View> loadData(std::string_view json, std::string_view fileName, LayoutBindings* bindings,
        ns::ErrorOut error = nullptr);

    // The inverse of loading for the properties a file can set on `view`'s
    // classes: each as a layout file would say it. Properties that connect
    // ("actions", "outlet") or build ("class", "subviews", "states", and what
    // the constructors take: "buttonType", a table's or cell's "style",
    // "reuseIdentifier") are left out.
    static ns::Value propertiesOf(const View& view);
};

}  // namespace ui
