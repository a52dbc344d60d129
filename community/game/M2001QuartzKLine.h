#pragma once
// The K-line game's candle chart: the bars the game has revealed, rising
// bars as red outlines and falling ones filled green, with the player's buy
// and sell markers, over a dashed grid. It draws from the game model on
// every display and keeps no bars of its own; after each drawing it tells
// its delegate the lowest Low and highest High it drew, for the price
// labels beside it. Main thread only.

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

#include <initializer_list>
#include <memory>
#include <optional>

class M2001Data;

class M2001QuartzKLineDelegate {
public:
    virtual ~M2001QuartzKLineDelegate() = default;
    virtual void m2001QuartzKLineMinMaxRefresh() { }
};

class M2001QuartzKLine : public ui::View {
public:
    static constexpr double kHeight = 190;
    static constexpr double kMarkerWidth = 10;
    static constexpr double kMarkerHeight = 16;

    M2001QuartzKLine(ui::Rect frame, std::shared_ptr<M2001Data> model);

    void setDelegate(std::weak_ptr<M2001QuartzKLineDelegate> delegate) { m_delegate = std::move(delegate); }
    float min() const { return m_min; }
    float max() const { return m_max; }

    void drawRect(cg::Context& context, const ui::Rect& rect) override;

    // The dashed grid both game charts share: a frame, three vertical lines
    // and a horizontal one at each of the given fractions of the height.
    static void drawGrid(cg::Context& context, double width, double height, std::initializer_list<double> rows);

private:
    void drawKLine(cg::Context& context);
    const ui::Image& buyImage();
    const ui::Image& sellImage();

    float m_W;
    float m_H;
    std::shared_ptr<M2001Data> m_model;
    std::weak_ptr<M2001QuartzKLineDelegate> m_delegate;
    std::optional<ui::Image> m_buyImage;
    std::optional<ui::Image> m_sellImage;
    float m_min { 0 };
    float m_max { 0 };
};
