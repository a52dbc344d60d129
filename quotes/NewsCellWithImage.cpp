/*
 * Fills a news row of fixed height with a headline, a time and a picture that may arrive later. It
 * shares the layout loading and the time format of NewsCell but has its own reuse identifier, so
 * the two kinds of row are not mixed up when reused. The steps are the same: dequeueOrLoad, then
 * initData for each record, then read to grey the headline.
 */
#include "quotes/NewsCellWithImage.h"

#include "AFLib/libs/http/ImageViewQuillane.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"
#include "quotes/NewsCell.h"

std::shared_ptr<ui::TableViewCell> NewsCellWithImage::dequeueOrLoad(ui::TableView& table)
{
    if (auto reused = std::dynamic_pointer_cast<NewsCellWithImage>(table.dequeueReusableCell(kReuseIdentifier)))
        return reused;
    auto cell = std::make_shared<NewsCellWithImage>();
    // Without its layout the cell would have no labels for initCell to set up, so a plain cell is
    // returned instead.
    if (!NewsCell::loadLayout(*cell, cell->m_bindings, kLayoutName))
        return std::make_shared<ui::TableViewCell>();
    cell->initCell();
    return cell;
}

NewsCellWithImage::NewsCellWithImage()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("item_title", m_itemTitle);
    m_bindings.bindOutlet("item_time", m_itemTime);
    m_bindings.bindOutlet("item_image", m_itemImage);
    m_bindings.bindOutlet("item_separator", m_itemSeparator);
}

void NewsCellWithImage::initCell()
{
    ns::requireMainThread();
    m_itemTitle->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // Two lines: the label's height holds two, and the view kit's line
    // count measures by the Latin font's line height, which would drop the
    // second line of a Chinese headline.
    m_itemTitle->setNumberOfLines(0);
}

void NewsCellWithImage::initData(const ns::Value& record)
{
    ns::requireMainThread();
    m_itemTitle->setText(ns::stringForKey(record, "NewsTitle"));
    // A reused row may still be grey from read.
    m_itemTitle->setTextColor(ui::Color::black());
    m_itemTime->setText(NewsCell::shownTime(record));
    m_dataImageUrl = ns::stringForKey(record, "FirstColImage");
    ui::Image placeholder = ui::Image::named("news_default");
    auto url = net::URL::fromString(m_dataImageUrl);
    // An empty address counts as no picture, even if it parses as a URL.
    if (url && !m_dataImageUrl.empty()) {
        ImageViewQuillane::setImageWithURL(m_itemImage, *url, placeholder);
    } else {
        // A reused row may still be waiting for the previous record's picture, which would
        // otherwise replace the placeholder when it arrives.
        ImageViewQuillane::cancelImageRequestOperation(*m_itemImage);
        m_itemImage->setImage(placeholder);
    }
}

void NewsCellWithImage::read() { m_itemTitle->setTextColor(ui::Color::gray()); }
