/*
 * A converter row turns the text typed into it into a CNY amount, using its own rate row, and
 * stores that with its currency code in M1001Data. It then posts a notification, and the other
 * living rows rebuild their amount from the shared base. Outlets are bound in the constructor and
 * filled by the layout, so loadFromLayout has to come before initCell, and both before
 * initWithDict.
 */
#include "community/M1001ConvertCell.h"

#include "community/M1001Data.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

std::shared_ptr<M1001ConvertCell> M1001ConvertCell::loadFromLayout()
{
    auto cell = std::make_shared<M1001ConvertCell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    cell->initCell();
    return cell;
}

M1001ConvertCell::M1001ConvertCell() : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("bannerImageView", m_bannerImageView);
    m_bindings.bindOutlet("moneyInfo", m_moneyInfo);
    m_bindings.bindOutlet("money", m_money);
}

M1001ConvertCell::~M1001ConvertCell() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

void M1001ConvertCell::initCell()
{
    // shared_from_this needs an owning shared_ptr, which does not exist yet inside the
    // constructor; hence this separate step.
    auto self = std::static_pointer_cast<M1001ConvertCell>(shared_from_this());
    m_money->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
    auto& center = ns::NotificationCenter::defaultCenter();
    center.addObserver<M1001ConvertCell>(self, M1001Data::kConvertNotification, nullptr,
        [](M1001ConvertCell& cell, const ns::Notification&) {
            // The row typed in is skipped: rewriting its field would turn a half-typed "1." into
            // "1.00" under the cursor.
            if (M1001Data::baseCode() != cell.m_code)
                cell.refreshData();
        });
    center.addObserver<M1001ConvertCell>(self, ui::TextField::kTextDidChangeNotification, nullptr,
        [](M1001ConvertCell& cell, const ns::Notification& notification) {
            // The observer is registered for no particular sender, so changes in other rows'
            // fields arrive here too and are filtered out.
            if (notification.object == cell.m_money.get())
                cell.textFieldTextDidChange();
        });
}

void M1001ConvertCell::initWithDict(const ns::Value& row)
{
    m_myDict = row;
    m_code = ns::stringForKey(row, "code");
    refreshData();
}

void M1001ConvertCell::refreshData()
{
    m_moneyInfo->setText(ns::format("%@ %@", m_code, ns::stringForKey(m_myDict, "name")));
    std::string flag = M1001Data::flagImageName(m_code);
    m_bannerImageView->setImage(flag.empty() ? ui::Image() : ui::Image::named(flag));
    m_money->setText(M1001Data::amountText(m_myDict));
}

void M1001ConvertCell::textFieldTextDidChange()
{
    // A row without a usable price converts nothing: the others keep their amounts.
    std::optional<float> base = M1001Data::cnyOf(m_myDict, ns::floatValue(m_money->text()));
    if (!base)
        return;
    // Base and code are both set before the post, because the handlers read both.
    M1001Data::setBaseCny(*base);
    M1001Data::setBaseCode(m_code);
    ns::NotificationCenter::defaultCenter().post(M1001Data::kConvertNotification, this);
}

bool M1001ConvertCell::shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement)
{
    if (replacement == "." && (range.location == 0 || field.text().find('.') != std::string::npos))
        return false;
    if (replacement.empty())
        return true;
    // One character at a time: a pasted "12" is refused, while an empty replacement, a deletion,
    // passed above.
    return replacement.size() == 1 && (std::isdigit(static_cast<unsigned char>(replacement[0])) || replacement == ".");
}

bool M1001ConvertCell::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}
