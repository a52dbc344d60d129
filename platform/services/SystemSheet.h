#pragma once
// What the system's composer sheets share: the content on show, the
// caller's completion and our own screen for it over the topmost screen.
// finish() stands for the user's answer: it dismisses the screen and calls
// the completion once. Main thread only.

#include "platform/foundation/MainThread.h"
#include "platform/services/ModalPresenter.h"
#include "platform/uikit/ViewController.h"

#include <functional>
#include <memory>
#include <optional>

namespace svc {

template <typename Content, typename Result>
class SystemSheet {
public:
    using Completion = std::function<void(Result)>;

    // Shows `screen` for `content`; a sheet already showing is replaced (its
    // completion is not called).
    void show(Content content, Completion completion, std::shared_ptr<ui::ViewController> screen)
    {
        ns::requireMainThread();
        if (m_screen)
            m_screen->dismissViewController(false);
        m_screen.reset();
        m_content = std::move(content);
        m_completion = std::move(completion);
        if (ModalPresenter::presentOverTopmost(screen))
            m_screen = std::move(screen);
    }
    const std::optional<Content>& content() const { return m_content; }
    // While it shows in a window.
    const std::shared_ptr<ui::ViewController>& screen() const { return m_screen; }

    void finish(Result result)
    {
        ns::requireMainThread();
        if (!m_content)
            return;
        m_content.reset();
        if (auto screen = std::move(m_screen))
            screen->dismissViewController(true);
        Completion completion = std::move(m_completion);
        m_completion = nullptr;
        if (completion)
            completion(result);
    }

private:
    std::optional<Content> m_content;
    Completion m_completion;
    std::shared_ptr<ui::ViewController> m_screen;
};

}  // namespace svc
