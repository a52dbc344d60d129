/*
 * Fills one table row from a news or calendar item and sizes it to its text. The constructor
 * registers the outlets, loadFromLayout connects them and prepares the title, and setItem then
 * does the work for each item. Row height comes from static functions that need no cell, and
 * setItem uses the same ones for its frames. A data release additionally shows a block of figures,
 * impact labels, stars and a flag beneath the title.
 */
#include "quotes/M1005Cell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "quotes/M1005Constant.h"

namespace {

const ui::Color kGrey = ui::Color::fromRGB255(102, 102, 102);
const ui::Color kRed = ui::Color::fromRGB255(214, 48, 48);
const ui::Color kGreen = ui::Color::fromRGB255(86, 167, 61);
const ui::Color kMinorImpact = ui::Color::fromRGB255(204, 204, 204);
constexpr double kImpactGap = 6;

void setHeight(ui::View& view, double height)
{
    ui::Rect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

void setY(ui::View& view, double y)
{
    ui::Rect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

// The item's type icon, red from level 2 on.
std::string typeIcon(int type, bool red)
{
    // Types other than 118 and 119 fall back to the news icon, including 0.
    const char* base = type == 118 ? "m1005_date" : type == 119 ? "m1005_talk" : "m1005_news";
    return std::string(base) + (red ? "_red.png" : ".png");
}

// Levels other than 2 and 3, including 0, get the lowest picture.
const char* stars(int level)
{
    return level == 3 ? "news_star_5.png" : level == 2 ? "news_star_3.png" : "news_star_1.png";
}

}  // namespace

// The outlets are already bound by the constructor when the layout is filled in, and initCell must
// come after that because it dereferences the title label. Returns null when the layout can't be
// filled.
std::shared_ptr<M1005Cell> M1005Cell::loadFromLayout()
{
    auto cell = std::make_shared<M1005Cell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

M1005Cell::M1005Cell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    m_bindings.bindOutlet("timeLabel", m_timeLabel);
    m_bindings.bindOutlet("newsTitleLabel", m_newsTitleLabel);
    m_bindings.bindOutlet("leftLineImage", m_leftLineImage);
    m_bindings.bindOutlet("leftTypeImage", m_leftTypeImage);
    m_bindings.bindOutlet("footLineUIImageView", m_footLineUIImageView);
    m_bindings.bindOutlet("calendarUIView", m_calendarUIView);
    m_bindings.bindOutlet("calendarPreviousLab", m_calendarPreviousLab);
    m_bindings.bindOutlet("calendarForecasevaLab", m_calendarForecasevaLab);
    m_bindings.bindOutlet("calendarCurrentLab", m_calendarCurrentLab);
    m_bindings.bindOutlet("calendarUpLab", m_calendarUpLab);
    m_bindings.bindOutlet("calendarDownLab", m_calendarDownLab);
    m_bindings.bindOutlet("calendarLevelImageView", m_calendarLevelImageView);
    m_bindings.bindOutlet("calendarCountryBg", m_calendarCountryBg);
    m_bindings.bindOutlet("calendarCountry", m_calendarCountry);
}

void M1005Cell::initCell()
{
    ns::requireMainThread();
    // Zero lifts the line limit, so the title can wrap over the full height that uiLabelHeight
    // measures.
    m_newsTitleLabel->setNumberOfLines(0);
    m_newsTitleLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
}

// The font size, width and wrapping used here have to match the title label in the layout, or the
// text is cut off or leaves a gap. The extra 2 is added for empty text as well.
double M1005Cell::uiLabelHeight(std::string_view text)
{
    if (text.empty())
        return 2;
    return cg::TextLayout::measure(text, ui::Font::systemFont(16), { kTitleWidth, 1000 }, ui::LineBreakMode::WordWrap)
               .height
        + 2;
}

// Width of an impact label: the text measured at size 10 within 200 by 20, plus 4 of padding, so
// an empty text still yields 4.
double M1005Cell::upDownWidth(std::string_view text)
{
    if (text.empty())
        return 4;
    return cg::TextLayout::measure(text, ui::Font::systemFont(10), { 200, 20 }, ui::LineBreakMode::WordWrap).width + 4;
}

// Adds 24 to the title height, so a title measured at 40 gives 40 + 2 + 24 = 66, and a data
// release adds kDataReleaseHeight on top. Changing these numbers moves both the row height and the
// frame set in setItem.
double M1005Cell::cellHeight(const ns::Value& item)
{
    double height = uiLabelHeight(ns::stringForKey(item, "newstitle")) + 24;
    if (ns::stringForKey(item, "newstype") == kTypeDataRelease)
        height += kDataReleaseHeight;
    return height;
}

// Cells can be reused, so whatever an earlier item may have changed is set again or hidden here.
void M1005Cell::setItem(const ns::Value& item)
{
    ns::requireMainThread();
    m_newsTitle = ns::stringForKey(item, "newstitle");
    m_newsTime = ns::stringForKey(item, "publishtime");
    m_newsType = ns::stringForKey(item, "newstype");
    m_level = ns::stringForKey(item, "importantlevel");
    m_country = ns::stringForKey(item, "country");
    m_currentvalue = ns::stringForKey(item, "currentvalue");
    m_previousvalue = ns::stringForKey(item, "previousvalue");
    m_forecasevalue = ns::stringForKey(item, "forecasevalue");
    m_newsanal = ns::stringForKey(item, "newsanal");
    int level = ns::intValue(m_level);
    int type = ns::intValue(m_newsType);
    bool red = level >= 2;
    bool dataRelease = type == 118;

    m_leftTypeImage->setImage(ui::Image::named(typeIcon(type, red)));
    // This also undoes the grey of readed(), so a read item has to be marked again after each
    // setItem.
    m_newsTitleLabel->setTextColor(red ? ui::Color::red() : ui::Color::black());
    for (auto* label : { &m_calendarPreviousLab, &m_calendarForecasevaLab, &m_calendarCurrentLab })
        (*label)->setTextColor(red ? kRed : kGrey);

    double titleHeight = uiLabelHeight(m_newsTitle);
    double height = cellHeight(item);
    ui::Rect frame = this->frame();
    frame.size.height = height;
    setFrame(frame);
    setHeight(*m_leftLineImage, height);
    setHeight(*m_newsTitleLabel, titleHeight);
    m_calendarUIView->setHidden(!dataRelease);
    // The title's height varies with its text, so the block is moved to start exactly where the
    // title ends.
    if (dataRelease)
        setY(*m_calendarUIView, m_newsTitleLabel->frame().minY() + titleHeight);
    setY(*m_footLineUIImageView, height - 1);

    // The clock time of "yyyy-MM-dd HH:mm:ss"; a shorter text shows none.
    m_timeLabel->setText(ns::utf16Substring(m_newsTime, 11, ns::utf16Length(m_newsTime)));
    m_newsTitleLabel->setText(m_newsTitle);

    // Hidden first, so that a reused cell doesn't keep the flag of its previous item when the new
    // one has none.
    m_calendarCountryBg->setHidden(true);
    m_calendarCountry->setHidden(true);
    // The figures of an earlier release may stay in their labels, but their block was hidden
    // above.
    if (!dataRelease)
        return;
    m_calendarPreviousLab->setText("前值:" + m_previousvalue);
    m_calendarForecasevaLab->setText("预测:" + m_forecasevalue);
    m_calendarCurrentLab->setText("实际:" + m_currentvalue);
    showImpact(m_newsanal);
    m_calendarLevelImageView->setImage(ui::Image::named(stars(level)));
    std::string flag = M1005Constant::manager()->imageNameWihtCountry(m_country);
    // With no picture name for the country, both the flag and its background stay hidden.
    if (!flag.empty()) {
        m_calendarCountryBg->setHidden(false);
        m_calendarCountry->setHidden(false);
        m_calendarCountry->setImage(ui::Image::named(flag));
    }
}

// "利多|利空" shows both sides; "||", or text without a bullish or bearish
// part (none at all included), shows only the grey minor-impact label.
void M1005Cell::showImpact(const std::string& newsanal)
{
    // Text without a bar gives a single part and so counts as minor, whatever it says.
    std::vector<std::string> parts = ns::split(newsanal, "|");
    std::string bullish = parts.size() >= 2 ? parts[0] : std::string();
    std::string bearish = parts.size() >= 2 ? parts[1] : std::string();
    bool minor = bullish.empty() && bearish.empty();
    // Sets the text and fits the width to it, leaving the label's vertical position and height
    // alone.
    auto place = [](ui::Label& label, double x, const std::string& text) {
        label.setText(text);
        ui::Rect frame = label.frame();
        frame.origin.x = x;
        frame.size.width = upDownWidth(text);
        label.setFrame(frame);
    };
    // The upper label keeps its own left edge, so repeated fills don't make it drift.
    double left = m_calendarUpLab->frame().minX();
    if (minor) {
        place(*m_calendarUpLab, left, "影响较小");
        m_calendarUpLab->setBackgroundColor(kMinorImpact);
        m_calendarDownLab->setText({});
        m_calendarDownLab->setHidden(true);
        return;
    }
    place(*m_calendarUpLab, left, "利多:" + bullish);
    m_calendarUpLab->setBackgroundColor(kRed);
    // Also brings the label back after an item with minor impact had hidden it.
    m_calendarDownLab->setHidden(bearish.empty());
    // Depends on the first label having been placed already: with that one at 10 and 50 wide, this
    // one starts at 10 + 50 + 6 = 66.
    place(*m_calendarDownLab, m_calendarUpLab->frame().maxX() + kImpactGap, bearish.empty() ? "" : "利空:" + bearish);
    m_calendarDownLab->setBackgroundColor(kGreen);
}

// Changes only the title colour and stores nothing, so the caller has to remember which items were
// read.
void M1005Cell::readed() { m_newsTitleLabel->setTextColor(ui::Color::gray()); }
