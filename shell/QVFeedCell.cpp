/*
 * Fills a reusable feedback row from one menu entry. loadFromLayout makes the cell and loads its
 * layout; initData then dresses it, choosing the detail text and the pen by comparing the row's
 * title with the two contact titles.
 */
#include "shell/QVFeedCell.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "shell/SupportContact.h"

std::shared_ptr<QVFeedCell> QVFeedCell::loadFromLayout(const std::string& reuseIdentifier)
{
    auto cell = std::make_shared<QVFeedCell>(reuseIdentifier);
    ui::CellLayoutLoader::fill(*cell, "QVFeedCell", cell->m_bindings);
    return cell;
}

QVFeedCell::QVFeedCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(Style::Default, reuseIdentifier)
{
    // Registered in the constructor, so the outlets are known before loadFromLayout fills the
    // cell.
    m_bindings.bindOutlet("imageName", m_imageName);
    m_bindings.bindOutlet("name", m_name);
    m_bindings.bindOutlet("number", m_number);
}

void QVFeedCell::initData(const ns::Value& row)
{
    std::string name = row.value("name", "");
    if (m_imageName)
        m_imageName->setImage(ui::Image::named(row.value("imageName", "")));
    if (m_name)
        m_name->setText(name);
    // Stays empty for other titles but is set anyway, so a reused cell loses its former number or
    // address.
    std::string detail;
    if (name == "电话反馈")
        detail = SupportContact::hotline();
    else if (name == "邮件反馈")
        detail = ns::Configuration::shared().string("support.feedbackMail");
    if (m_number)
        m_number->setText(detail);
    bool pen = name != "电话反馈" && name != "邮件反馈";
    // Made once, on the first row that needs it; after that a reused cell only shows or hides it.
    if (pen && !m_writeIcon) {
        m_writeIcon = std::make_shared<ui::ImageView>();
        m_writeIcon->setFrame({ 270, 10, 30, 30 });
        m_writeIcon->setImage(ui::Image::named("advice_write"));
        contentView()->addSubview(m_writeIcon);
    }
    if (m_writeIcon)
        m_writeIcon->setHidden(!pen);
}
