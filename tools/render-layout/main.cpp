// render-layout: draws a layout file, the demo quote screen, or a reusable
// component on it (see ComponentGallery.h), into a PNG.
//
//   render-layout [--layout NAME|FILE.json | --component dialog|menu|calendar|pull]
//                 [--height 480|568] [--scale N] OUTPUT.png
//
// A layout is shown as a preview: its outlets and actions are not bound.

#include "ComponentGallery.h"
#include "QuoteDemoScreen.h"

#include "platform/foundation/Configuration.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LayoutLoader.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewRendering.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Returns the exit code for a wrong command line, so that callers can write return usage(). It
// differs from the 1 given when a layout cannot be loaded or the picture cannot be written.
int usage()
{
    std::fprintf(stderr, "usage: render-layout [--layout NAME|FILE.json | --component dialog|menu|calendar|pull] "
                         "[--height 480|568] [--scale N] OUTPUT.png\n");
    return 2;
}

// Wraps the loaded view in a plain controller. On failure it prints the loader's error itself and
// returns null, so the caller has nothing more to report.
std::shared_ptr<ui::ViewController> layoutPreview(const std::string& layout)
{
    ns::Error error;
    // The ending decides how the argument is read: "x.json" is a path to a file,
    // "QuoteDemo_iPhone" the name of a layout.
    std::shared_ptr<ui::View> view = layout.ends_with(".json")
        ? ui::LayoutLoader::loadFile(layout, nullptr, &error)
        : ui::LayoutLoader::load(layout, nullptr, &error);
    if (!view) {
        std::fprintf(stderr, "render-layout: %s\n", error.localizedDescription().c_str());
        return nullptr;
    }
    auto controller = std::make_shared<ui::ViewController>();
    controller->setView(view);
    return controller;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string layout;
    std::string component;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option in last place has no value and falls through to usage(), since its leading
        // "--" keeps it from being taken as the output. A second bare argument ends there too.
        bool hasValue = i + 1 < argc;
        if (arg == "--layout" && hasValue)
            layout = argv[++i];
        else if (arg == "--component" && hasValue)
            component = argv[++i];
        else if (arg == "--height" && hasValue)
            ns::Configuration::shared().set("device.screenHeight", std::atof(argv[++i]));
        else if (arg == "--scale" && hasValue)
            ns::Configuration::shared().set("device.scale", std::atof(argv[++i]));
        else if (!arg.starts_with("--") && output.empty())
            output = arg;
        else
            return usage();
    }
    if (output.empty())
        return usage();
    ui::WebView::registerLayoutClass();

    auto window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root;
    // A component wins over a layout when both are given. It fills the window itself, so root
    // stays null and the root controller step below is passed over.
    if (!component.empty()) {
        if (!showComponent(component, *window))
            return usage();
    } else if (layout.empty())
        root = std::make_shared<ui::NavigationController>(std::make_shared<QuoteDemoScreen>());
    else if (!(root = layoutPreview(layout)))
        return 1;

    if (root) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ns::Error error;
    if (!ui::writeViewPNG(*window, output, 0, &error)) {
        std::fprintf(stderr, "render-layout: %s\n", error.localizedDescription().c_str());
        return 1;
    }
    std::printf("%s\n", output.c_str());
    return 0;
}
