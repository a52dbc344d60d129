/*
 * Fills one calendar row from an ns::Value and fits the frames of its views to the height of the
 * event title. The measuring methods are static, so a table can ask cellHeight for a row before a
 * cell exists; setData then works out the same height again for the cell's own frame. Both add 70
 * points to labelHeight of the same "country item" string and have to stay in step. setData uses
 * the outlets unchecked, so it needs a cell that loadFromLayout has filled.
 */
#include "quotes/QVCalendarCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "quotes/M1005Constant.h"

#include <algorithm>

namespace {

const ui::Color kImportantRed = ui::Color::fromRGB255(214, 48, 48);

// Keeps x and width; the height changes only when one is given.
void setFrameY(ui::View& view, double y, std::optional<double> height = std::nullopt)
{
    ui::Rect frame = view.frame();
    frame.origin.y = y;
    if (height)
        frame.size.height = *height;
    view.setFrame(frame);
}

}  // namespace

const ui::Color& QVCalendarCell::remindColor()
{
    static const ui::Color color = ui::Color::fromRGB255(97, 144, 192);
    return color;
}

std::shared_ptr<QVCalendarCell> QVCalendarCell::loadFromLayout()
{
    auto cell = std::make_shared<QVCalendarCell>();
    // The constructor has already registered the outlets in m_bindings, so fill can set them;
    // initCell has to come after it because it uses m_itemItem.
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->contentView()->setBackgroundColor(ui::Color::clear());
    cell->initCell();
    return cell;
}

QVCalendarCell::QVCalendarCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    m_bindings.bindOutlet("stateButton", m_stateButton);
    m_bindings.bindOutlet("item_country", m_itemCountry);
    m_bindings.bindOutlet("item_time", m_itemTime);
    m_bindings.bindOutlet("item_item", m_itemItem);
    m_bindings.bindOutlet("item_lastValue", m_itemLastValue);
    m_bindings.bindOutlet("item_prediction", m_itemPrediction);
    m_bindings.bindOutlet("item_actual", m_itemActual);
    m_bindings.bindOutlet("item_Lab1", m_itemLab1);
    m_bindings.bindOutlet("item_Lab2", m_itemLab2);
    m_bindings.bindOutlet("item_Lab3", m_itemLab3);
    m_bindings.bindOutlet("leftLineImage", m_leftLineImage);
    m_bindings.bindOutlet("item_importance_imageView", m_itemImportanceImageView);
    m_bindings.bindOutlet("item_separator", m_itemSeparator);
    m_bindings.bindOutlet("item_UIView", m_itemUIView);
}

void QVCalendarCell::initCell()
{
    // The frame's height (two lines at most) cuts the text; a line limit
    // would count the font's own line height and keep too few lines.
    m_itemItem->setNumberOfLines(0);
    m_itemItem->setLineBreakMode(ui::LineBreakMode::WordWrap);
}

double QVCalendarCell::twoLinesHeight()
{
    // Two Chinese characters with a line break between them measure the real height of Chinese
    // lines, which twice the font's own line height would miss.
    return cg::TextLayout::measure("国\n国", ui::Font::boldSystemFont(kItemFontSize)).height;
}

// The label's frame keeps the lines: it is as high as the first two lines
// of the text (lines of Chinese are higher than the font's own line).
double QVCalendarCell::labelHeight(std::string_view text)
{
    ui::Font font = ui::Font::boldSystemFont(kItemFontSize);
    cg::TextLayout all(text, font, { kItemWidth, 1000 }, ui::LineBreakMode::WordWrap);
    double height = all.size().height;
    // A longer text is laid out again in a box of two lines plus one point. The extra point leaves
    // room for a second line that ends right at the limit, but not for a third.
    if (all.lineCount() > 2)
        height = cg::TextLayout(text, font, { kItemWidth, twoLinesHeight() + 1 }, ui::LineBreakMode::WordWrap)
                     .size()
                     .height;
    ns::logf("height-->%f", height);
    return height;
}

double QVCalendarCell::cellHeight(const ns::Value& row)
{
    // A title of 36 points gives a row of 106. The string must be built just as the title in
    // setData, or the row and the cell's frame differ in height.
    return labelHeight(ns::stringForKey(row, "Country") + " " + ns::stringForKey(row, "Item")) + 70;
}

void QVCalendarCell::setData(const ns::Value& row)
{
    for (auto* view : std::initializer_list<ui::View*> {
             m_itemCountry.get(), m_itemItem.get(), m_itemLastValue.get(), m_itemPrediction.get(), m_itemActual.get() })
        view->setBackgroundColor(ui::Color::clear());
    m_country = ns::stringForKey(row, "Country");
    m_item = ns::stringForKey(row, "Item");
    m_importance = ns::stringForKey(row, "Importance");
    m_lastValue = ns::stringForKey(row, "LastValue");
    m_prediction = ns::stringForKey(row, "Prediction");
    m_actual = ns::stringForKey(row, "Actual");
    m_time = ns::stringForKey(row, "Time");

    // The exact text of Actual decides the state. For a published row "高" gives the red image, "中"
    // the orange one, and every other importance, an empty one included, the green one.
    if (m_actual == kPending) {
        m_stateButton->setTitleColor(remindColor());
        m_stateButton->setBackgroundImage(ui::Image::named("alarmClock.png"));
        m_stateButton->setTitle(kRemindTitle);
    } else {
        m_stateButton->setTitleColor(ui::Color::white());
        m_stateButton->setTitle("已公布");
        m_stateButton->setBackgroundImage(ui::Image::named(m_importance == "高" ? "lv_red"
                : m_importance == "中"                                          ? "lv_orange"
                                                                                : "lv_green"));
    }

    std::string title = m_country + " " + m_item;
    double h = labelHeight(title);
    double height = h + 70;
    ui::Rect frame = this->frame();
    frame.size.height = height;
    setFrame(frame);
    setFrameY(*m_leftLineImage, m_leftLineImage->frame().minY(), height);
    // One line sits a little lower; two start at the top.
    setFrameY(*m_itemItem, h < twoLinesHeight() - 1 ? 8 : 0, h);
    // The block below follows the title's bottom edge, so the title's frame must be set first: 8 +
    // 18 puts it at 26, two lines put it at 36.
    setFrameY(*m_itemUIView, m_itemItem->frame().minY() + h);
    setFrameY(*m_itemSeparator, height - 1);

    m_itemItem->setText(title);
    m_itemLastValue->setText(m_lastValue);
    m_itemPrediction->setText(m_prediction);
    m_itemActual->setText(m_actual);
    // "05-07 20:30" shows as "20:30"; a time without a blank is shown whole.
    std::size_t blank = m_time.find(' ');
    m_timeTemp = blank == std::string::npos ? m_time : m_time.substr(blank + 1);
    m_itemTime->setText(m_timeTemp);

    bool important = m_importance == "高";
    // Black comes first for all eight labels, since a reused cell may still be red from an
    // important row. The time label is not in the red list below and stays black.
    for (auto* label : { &m_itemItem, &m_itemLastValue, &m_itemPrediction, &m_itemActual, &m_itemLab1, &m_itemLab2,
             &m_itemLab3, &m_itemTime })
        (*label)->setTextColor(ui::Color::black());
    if (important) {
        m_itemItem->setTextColor(ui::Color::red());
        for (auto* label :
            { &m_itemLastValue, &m_itemPrediction, &m_itemActual, &m_itemLab1, &m_itemLab2, &m_itemLab3 })
            (*label)->setTextColor(kImportantRed);
    }
    m_itemImportanceImageView->setImage(ui::Image::named(important ? "news_star_5.png"
            : m_importance == "中"                                 ? "news_star_3.png"
                                                                   : "news_star_1.png"));

    // A country without a flag name gets an empty image, which also clears the flag of the row
    // shown before.
    std::string flag = M1005Constant::manager()->imageNameWihtCountry(m_country);
    m_itemCountry->setImage(flag.empty() ? ui::Image() : ui::Image::named(flag));
}
