#pragma once
// A page shown in a web view that fills a shown phone-sized window, its
// field `field` tapped (when named) so that it takes the keys.

#include "bench/ShownWindow.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <string>

namespace benchsupport {

struct ShownWebPage {
    virtual ~ShownWebPage() = default;
    ShownWindow shown;
    std::shared_ptr<ui::WebView> web =
        std::make_shared<ui::WebView>(ui::Rect { 0, 0, ShownWindow::kWidth, ShownWindow::kHeight });

    // Empty when shown; else why not.
    std::string show(const std::function<void(ui::WebView&)>& load, const std::string& field);
};

}  // namespace benchsupport
