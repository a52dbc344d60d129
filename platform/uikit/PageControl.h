#pragma once
// A row of page dots. A tap left of the current dot goes back a page, right
// of it forward a page, and sends ValueChanged.

#include "platform/uikit/Control.h"

namespace ui {

class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    const Color& pageIndicatorTintColor() const { return m_dotColor; }
    void setPageIndicatorTintColor(const Color& color);
    const Color& currentPageIndicatorTintColor() const { return m_currentDotColor; }
    void setCurrentPageIndicatorTintColor(const Color& color);

    Size sizeForNumberOfPages(int pages) const;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(m_pages); }
    void drawRect(cg::Context& context, const Rect& rect) override;

    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;

protected:
    void endTracking(const Touch& touch, bool inside) override;

private:
    int m_pages { 0 };
    int m_current { 0 };
    bool m_hidesForSinglePage { false };
    Color m_dotColor { Color::white().withAlpha(0.4) };
    Color m_currentDotColor { Color::white() };
};

}  // namespace ui
