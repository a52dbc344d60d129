#pragma once
// A button of a navigation bar: an image or a title, and what a tap does.
// `target` is the object the item acts for, kept only as an identity so
// that its owner can tell the items it put up from others'.

#include "platform/uikit/Image.h"

#include <functional>
#include <string>
#include <utility>

namespace ui {

class BarButtonItem {
public:
    enum class Style { Plain, Bordered };

    BarButtonItem(Image image, Style style, const void* target, std::function<void()> action)
        : m_image(std::move(image))
        , m_style(style)
        , m_target(target)
        , m_action(std::move(action))
    {
    }
    BarButtonItem(std::string title, Style style, const void* target, std::function<void()> action)
        : m_title(std::move(title))
        , m_style(style)
        , m_target(target)
        , m_action(std::move(action))
    {
    }

    const Image& image() const { return m_image; }
    const std::string& title() const { return m_title; }
    Style style() const { return m_style; }
    const void* target() const { return m_target; }
    // What a tap on the item's button does.
    void activate() const
    {
        if (m_action)
            m_action();
    }

private:
    Image m_image;
    std::string m_title;
    Style m_style;
    const void* m_target;
    std::function<void()> m_action;
};

}  // namespace ui
