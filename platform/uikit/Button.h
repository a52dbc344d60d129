#pragma once
// A button: a title, an image and a background image per control state, a
// title colour per state, and the title label and image view that show the
// current ones (image left of the title, both centred). A value for a state
// that has none falls back to the selected one (for selected and
// highlighted) and then to the normal one.

#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"

#include <map>
#include <optional>
#include <string>

namespace ui {

class ImageView;
class Label;

class Button : public Control {
public:
    enum class Type { Custom, System };

    explicit Button(Rect frame = {}, Type type = Type::Custom);

    Type buttonType() const { return m_type; }

    void setTitle(std::string title, unsigned state = Normal);
    std::string titleForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(this->state()); }
    void setTitleColor(const Color& color, unsigned state = Normal);
    Color titleColorForState(unsigned state) const;
    void setImage(const Image& image, unsigned state = Normal);
    Image imageForState(unsigned state) const;
    Image currentImage() const { return imageForState(state()); }
    void setBackgroundImage(const Image& image, unsigned state = Normal);
    Image backgroundImageForState(unsigned state) const;
    Image currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The title's font and the like are set on the label.
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const Rect& rect) override;
    bool drawingOnlyPaints() const override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    void update();

    Type m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Image> m_images;
    std::map<unsigned, Image> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
};

}  // namespace ui
