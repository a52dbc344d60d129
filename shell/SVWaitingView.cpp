#include "shell/SVWaitingView.h"

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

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
    : ui::View(frame)
{
}

void SVWaitingView::initView()
{
    setBackgroundColor(ui::Color(0.2, 0.2, 0.2, 0.5));
    auto window = hostWindow();
    setFrame(window ? window->frame() : ui::Rect {});
    subView();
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
