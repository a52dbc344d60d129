/*
 * Builds a top news row from its layout and fills it from a news record. The constructor names the
 * outlets, loadFromLayout connects them and makes the headline wrap, and initDict can then run
 * again for each record the row shows. Each outlet is checked before use, so a label absent from
 * the layout is skipped.
 */
#include "quotes/MainTopNewsCell.h"

#include "AFLib/libs/http/views/ImageViewQuillane.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

MainTopNewsCell::MainTopNewsCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("newsImageView", m_newsImageView);
    m_bindings.bindOutlet("newsTitle", m_newsTitle);
    m_bindings.bindOutlet("newsTime", m_newsTime);
}

std::shared_ptr<MainTopNewsCell> MainTopNewsCell::loadFromLayout()
{
    auto cell = std::make_shared<MainTopNewsCell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

void MainTopNewsCell::initCell()
{
    if (m_newsTitle) {
        m_newsTitle->setLineBreakMode(ui::LineBreakMode::WordWrap);
        m_newsTitle->setNumberOfLines(0);
    }
}

// "2024-05-06 10:30" becomes "05-06 10:30"; a text of exactly five characters gives "".
std::string MainTopNewsCell::shownTime(const std::string& pubDate)
{
    // Counted in characters as the platform counts, so a CJK date is cut
    // between characters, never inside one.
    return ns::utf16Length(pubDate) < 5 ? std::string() : ns::utf16SubstringFrom(pubDate, 5);
}

void MainTopNewsCell::initDict(const ns::Value& record)
{
    if (m_newsImageView) {
        // An address that doesn't parse clears the image, otherwise a reused row would go on
        // showing the thumbnail of its former record.
        if (auto url = net::URL::fromString(ns::stringForKey(record, "img")))
            ImageViewQuillane::setImageWithURL(m_newsImageView, *url);
        else
            m_newsImageView->setImage({});
    }
    if (m_newsTitle)
        m_newsTitle->setText(ns::stringForKey(record, "title"));
    if (m_newsTime)
        m_newsTime->setText(shownTime(ns::stringForKey(record, "pub_date")));
}
