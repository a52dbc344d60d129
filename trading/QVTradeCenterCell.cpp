/*
 * Connects a product row's labels and buttons to its layout and keeps the shown prices current. A
 * loaded cell is subscribed through initCell and then given a product through initCode, which a
 * reused row gets again. Both initCode and a price notification end in refreshData, which looks
 * m_code up in the shared QVTradeData store, so the cell keeps no prices beyond its label texts.
 */
#include "trading/QVTradeCenterCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"
#include "trading/QVTradeData.h"

std::shared_ptr<QVTradeCenterCell> QVTradeCenterCell::loadFromLayout()
{
    auto cell = std::make_shared<QVTradeCenterCell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    return cell;
}

QVTradeCenterCell::QVTradeCenterCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(ui::Color::fromRGB255(35, 35, 40));
    // Registered in the constructor because loadFromLayout fills the finished cell through these
    // bindings.
    m_bindings.bindOutlet("codeName", m_codeName);
    m_bindings.bindOutlet("buy", m_buy);
    m_bindings.bindOutlet("sell", m_sell);
    m_bindings.bindOutlet("high", m_high);
    m_bindings.bindOutlet("low", m_low);
    m_bindings.bindOutlet("buyBut", m_buyBut);
    m_bindings.bindOutlet("sellBut", m_sellBut);
    m_bindings.bindAction("butAction:", [this](ui::Control& sender) { butAction(sender); });
}

QVTradeCenterCell::~QVTradeCenterCell() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

void QVTradeCenterCell::initCell()
{
    // shared_from_this needs an owning shared_ptr, so this cannot move into the constructor.
    ns::NotificationCenter::defaultCenter().addObserver<QVTradeCenterCell>(
        std::static_pointer_cast<QVTradeCenterCell>(shared_from_this()), QVTradeData::kRefreshNotification, nullptr,
        [](QVTradeCenterCell& cell, const ns::Notification&) { cell.refreshData(); });
}

void QVTradeCenterCell::initCode(const std::string& code)
{
    m_code = code;
    // A product the store does not know is shown by its code.
    if (m_codeName)
        m_codeName->setText(QVTradeData::manager()->productNameWithCode(code).value_or(code));
    refreshData();
}

void QVTradeCenterCell::refreshData()
{
    const QVTradeRecord* price = QVTradeData::manager()->productDataWithCode(m_code);
    const std::pair<const std::shared_ptr<ui::Label>*, const char*> fields[] = { { &m_buy, "buy" }, { &m_sell, "sell" },
        { &m_high, "high" }, { &m_low, "low" } };
    // A label whose text stays is not redrawn: most polls move few products.
    for (const auto& [label, key] : fields) {
        // Without a record the text is empty, which also wipes the prices a reused cell still
        // shows for its previous product.
        std::string_view text = price ? price->value(key) : std::string_view();
        if (*label && (*label)->text() != text)
            (*label)->setText(std::string(text));
    }
}

void QVTradeCenterCell::butAction(ui::Control& sender)
{
    // Sell only when the sender is the sell button; another sender counts as buy.
    int side = &sender == m_sellBut.get() ? kSell : kBuy;
    if (m_buySell)
        m_buySell(side, m_code);
}

std::string QVTradeCenterCell::text(const char* outlet) const
{
    const std::pair<const char*, const std::shared_ptr<ui::Label>*> labels[] = { { "codeName", &m_codeName },
        { "buy", &m_buy }, { "sell", &m_sell }, { "high", &m_high }, { "low", &m_low } };
    for (const auto& [name, label] : labels)
        if (std::string_view(name) == outlet && *label)
            return (*label)->text();
    return {};
}
