#pragma once
// A row of segments with titles; a tap picks one and sends ValueChanged
// when the choice changed (always, when momentary).

#include "platform/uikit/Control.h"

#include <string>
#include <vector>

namespace ui {

class SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::string> titles = {});

    int numberOfSegments() const { return static_cast<int>(m_titles.size()); }
    void insertSegment(std::string title, int index);
    void removeSegment(int index);
    void removeAllSegments();
    std::string titleForSegment(int index) const;
    void setTitle(std::string title, int index);

    // -1: none.
    int selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }
    const Color& tintColor() const { return m_tintColor; }
    void setTintColor(const Color& color);

    // The segment under a point of the bounds, or -1.
    int segmentAtPoint(Point p) const;
    Rect segmentFrame(int index) const;

    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr int kNoSegment = -1;

protected:
    void endTracking(const Touch& touch, bool inside) override;

private:
    std::vector<std::string> m_titles;
    int m_selected { kNoSegment };
    bool m_momentary { false };
    Color m_tintColor { Color::fromRGB(0x007AFF) };
};

}  // namespace ui
