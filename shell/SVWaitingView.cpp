/*
 * Covers the host window with a dim layer during a wait. initView sizes the layer, adds the
 * spinner and attaches it hidden; startAnim and stopAnim then switch layer and spinner together.
 * showView2 instead darkens the layer and plays a GIF in a small web view.
 */
#include "shell/SVWaitingView.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"

namespace {

std::shared_ptr<ui::Window> hostWindow()
{
    auto& app = ui::Application::shared();
    if (auto key = app.keyWindow())
        return key;
    auto windows = app.windows();
    return windows.empty() ? nullptr : windows.front();
}

}  // namespace

SVWaitingView::SVWaitingView(ui::Rect frame)
    : ui::KeyOverlay(frame)
{
}

void SVWaitingView::initView()
{
    setBackgroundColor(ui::Color(0.2, 0.2, 0.2, 0.5));
    auto window = hostWindow();
    setFrame(window ? window->frame() : ui::Rect {});
    subView();
    // Hidden before it joins the window, so nothing shows until startAnim.
    setHidden(true);
    if (window)
        window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void SVWaitingView::subView()
{
    m_loading = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    m_loading->setCenter({ 160, 200 });
    addSubview(m_loading);
}

void SVWaitingView::startAnim()
{
    setHidden(false);
    if (m_loading)
        m_loading->startAnimating();
}

void SVWaitingView::stopAnim()
{
    setHidden(true);
    if (m_loading)
        m_loading->stopAnimating();
}

void SVWaitingView::showView2()
{
    setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    auto window = hostWindow();
    setFrame(window ? window->frame() : ui::Rect {});
    // The 109-point square is centred at x = 106 + 54.5 = 160.5, in line with the spinner's 160;
    // its top is 200 or 162 by resolution.
    double top = AFUtils::currentResolution() == 3 ? 200 : 162;
    auto web = std::make_shared<ui::WebView>(ui::Rect(106, top, 109, 109));
    // Not opaque and clear, so the dim layer shows through around the picture.
    web->setOpaque(false);
    web->setBackgroundColor(ui::Color::clear());
    auto path = ns::Bundle::main().pathForResource("t_loading_ios", "gif", "images");
    // An unresolved path skips the read, so it ends in the same log line as a read with no result;
    // the web view is added either way.
    auto bytes = path ? ns::Files::read(*path) : std::nullopt;
    if (bytes)
        web->loadData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), "image/gif", "");
    else
        ns::log(" loading image t_loading_ios.gif is missing");
    addSubview(web);
    if (window)
        window->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
}

