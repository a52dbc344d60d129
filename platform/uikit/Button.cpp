/*
 * Resolves a title, title colour, image and background image for the control's current state and
 * shows them. Setters store a value in a per-state map and then call update(), as does a state
 * change, so the label and image view hold what the last update() gave them. Layout and measuring
 * read those two subviews rather than the maps, while the background image is looked up again at
 * drawing time.
 */
#include "platform/uikit/Button.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

#include <algorithm>
#include <typeinfo>

namespace ui {

Button::Button(Rect frame, Type type)
    : Control(frame)
    , m_type(type)
    , m_titleLabel(std::make_shared<Label>())
    , m_imageView(std::make_shared<ImageView>())
{
    m_titleLabel->setFont(cg::Font::systemFont(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    // The normal colour is set here because lookup() ends at Normal: with this entry present,
    // every state finds a title colour.
    m_titleColors[Normal] = type == Type::System ? Color::fromRGB(0x007AFF) : Color::white();
    if (type == Type::System)
        m_titleColors[Disabled] = Color::fromRGB(0x007AFF, 0.35);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    update();
}

// Tries the exact combination of bits first. Selected and Highlighted together (4 | 1 = 5) look
// for 5, then 4, then 0; Disabled and Selected (6) look for 6 and go straight to 0, so a value set
// for Disabled alone is not used there.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    if (auto it = values.find(state); it != values.end())
        return it->second;
    if ((state & Selected) && (state & Highlighted))
        if (auto it = values.find(Selected); it != values.end())
            return it->second;
    if (auto it = values.find(Normal); it != values.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(std::string title, unsigned state)
{
    m_titles[state] = std::move(title);
    update();
}

std::string Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state).value_or(std::string());
}

void Button::setTitleColor(const Color& color, unsigned state)
{
    m_titleColors[state] = color;
    update();
}

Color Button::titleColorForState(unsigned state) const
{
    return lookup(m_titleColors, state).value_or(Color::white());
}

void Button::setImage(const Image& image, unsigned state)
{
    m_images[state] = image;
    update();
}

Image Button::imageForState(unsigned state) const
{
    return lookup(m_images, state).value_or(Image());
}

void Button::setBackgroundImage(const Image& image, unsigned state)
{
    m_backgroundImages[state] = image;
    update();
}

Image Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(Image());
}

void Button::stateDidChange()
{
    update();
}

// Runs after each change of a value or of the state. An empty title or null image hides its
// subview, and layoutSubviews() relies on that flag to give it no room.
void Button::update()
{
    unsigned s = state();
    m_titleLabel->setText(titleForState(s));
    m_titleLabel->setTextColor(titleColorForState(s));
    m_titleLabel->setHidden(m_titleLabel->text().empty());
    m_imageView->setImage(imageForState(s));
    m_imageView->setHidden(m_imageView->image().isNull());
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const
{
    Size title = m_titleLabel->sizeThatFits({});
    Size image = m_imageView->image().size();
    return { title.width + image.width, std::max(title.height, image.height) };
}

void Button::layoutSubviews()
{
    Rect box = bounds();
    Size image = m_imageView->image().size();
    if (m_imageView->image().isPlaceholder())
        image = { std::min(box.width(), box.height()), std::min(box.width(), box.height()) };
    // Comes after the placeholder case so that a hidden image view ends with zero size whichever
    // branch set it.
    if (m_imageView->isHidden())
        image = {};
    Size title = m_titleLabel->isHidden() ? Size {} : m_titleLabel->sizeThatFits({});
    // The image keeps its width and the title gets the rest: in a box 100 wide, a 30 wide image
    // leaves a 90 wide title 70, and the pair then starts at the left edge. The inner max keeps
    // the width from going negative when the image is wider than the box.
    title.width = std::min(title.width, std::max(0.0, box.width() - image.width));
    double total = image.width + title.width;
    double x = box.midX() - total / 2;
    m_imageView->setFrame({ x, box.midY() - image.height / 2, image.width, image.height });
    m_titleLabel->setFrame({ x + image.width, box.minY(), title.width, box.height() });
}

void Button::drawRect(cg::Context& context, const Rect&)
{
    currentBackgroundImage().drawInRect(context, bounds());
}

// Compares the exact type, since a derived class may override drawRect and do more than this one
// does.
bool Button::drawingOnlyPaints() const { return typeid(*this) == typeid(Button); }

}  // namespace ui
