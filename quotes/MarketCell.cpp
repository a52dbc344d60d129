/*
 * Shows one quote as a row of a market list and keeps it current from pushed quotes. cellForQuote
 * reuses or loads a row and hands it to initData, which stores the raw price fields and draws them
 * through refreshData. A new row also starts listening for pushes in initCell; each push updates
 * the stored fields and goes through the same refreshData, this time with a flash. Prices are kept
 * as values and turned into numbers only while drawing, so both paths format and colour alike.
 */
#include "quotes/MarketCell.h"

#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TableView.h"
#include "quotes/PatternLabel.h"
#include "quotes/QuoteChange.h"

#include <algorithm>

namespace {

const ui::Color kSeparatorColor = ui::Color::fromRGB255(46, 46, 46);
// The selection image is sized in code to a row of 320 by 44 points.
constexpr double kSelectedBackgroundWidth = 320;
constexpr double kRowHeight = 44;

// A price field of a quote as its text; null when the quote lacks it.
ns::Value field(const AFQuote& quote, AFQuote::Field key)
{
    return quote.has(key) ? ns::Value(quote.text(key)) : ns::Value();
}

}  // namespace

// ---- Making rows

std::shared_ptr<MarketCell> MarketCell::dequeueOrLoad(ui::TableView& table)
{
    // A reused row already has its selection image and its observer, so the set-up below is for
    // new rows only.
    if (auto reused = std::dynamic_pointer_cast<MarketCell>(table.dequeueReusableCell(kReuseIdentifier)))
        return reused;
    auto cell = loadFromLayout();
    if (!cell)
        return nullptr;
    auto selected = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, kSelectedBackgroundWidth, kRowHeight });
    selected->setImage(ui::Image::named("cell_selected_bg"));
    cell->setSelectedBackgroundView(selected);
    // Must follow the creation by make_shared, as initCell calls shared_from_this. That is also
    // why the constructor can't register the observer.
    cell->initCell();
    return cell;
}

std::shared_ptr<ui::TableViewCell> MarketCell::cellForQuote(
    ui::TableView& table, const std::vector<AFQuote>& rows, int row)
{
    std::shared_ptr<MarketCell> cell = dequeueOrLoad(table);
    // If the layout can't be loaded, the table still gets a plain empty row and not null.
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const AFQuote* quote = quoteAt(rows, row);
    cell->initData(quote ? *quote : AFQuote());
    return cell;
}

// Gives null for a negative row or one past the end. The pointer leads into the vector and is
// valid only until the vector changes.
const AFQuote* MarketCell::quoteAt(const std::vector<AFQuote>& rows, int row)
{
    return row >= 0 && std::size_t(row) < rows.size() ? &rows[std::size_t(row)] : nullptr;
}

std::shared_ptr<MarketCell> MarketCell::loadFromLayout()
{
    // Registered ahead of fill, because the layout uses this label class.
    PatternLabel::registerLayoutClass();
    auto cell = std::make_shared<MarketCell>();
    if (!ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings))
        return nullptr;
    return cell;
}

MarketCell::MarketCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    // The list's dark background shows through the row.
    setBackgroundColor(ui::Color::clear());
    m_bindings.bindOutlet("item_name", m_itemName);
    m_bindings.bindOutlet("item_last", m_itemLast);
    m_bindings.bindOutlet("item_upDown", m_itemUpDown);
    m_bindings.bindOutlet("item_upDownRate", m_itemUpDownRate);
    m_bindings.bindOutlet("item_open", m_itemOpen);
    m_bindings.bindOutlet("item_high", m_itemHigh);
    m_bindings.bindOutlet("item_low", m_itemLow);
    m_bindings.bindOutlet("item_lastClose", m_itemLastClose);
    m_bindings.bindOutlet("item_separator", m_itemSeparator);
}

MarketCell::~MarketCell()
{
    // Only a row that has been through initCell is registered, so only that one needs removing.
    if (m_observing)
        ns::NotificationCenter::defaultCenter().removeObserver(this);
}

void MarketCell::initCell()
{
    ns::requireMainThread();
    if (m_itemSeparator)
        m_itemSeparator->setBackgroundColor(kSeparatorColor);
    // Guards against a second registration, which would make the row handle each push twice.
    if (m_observing)
        return;
    m_observing = true;
    auto self = std::static_pointer_cast<MarketCell>(shared_from_this());
    ns::NotificationCenter::defaultCenter().addObserver<MarketCell>(
        self, AFUdpManager::kNotifList, nullptr,
        [](MarketCell& cell, const ns::Notification& n) { cell.handleUdpNotification(n); });
}

// ---- Showing a quote

void MarketCell::initData(const AFQuote& quote)
{
    ns::requireMainThread();
    m_name = quote.text(AFQuote::Name);
    // The code decides which pushes this row accepts. Replacing it here moves a reused row over to
    // its new quote.
    m_code = quote.code();
    m_last = field(quote, AFQuote::Last);
    m_open = field(quote, AFQuote::Open);
    m_high = field(quote, AFQuote::High);
    m_low = field(quote, AFQuote::Low);
    m_lastClose = field(quote, AFQuote::LastClose);
    // The digit count goes into a format: only a small number may.
    int decimals = std::clamp(ns::intValue(field(quote, AFQuote::Decimal)), 0, kMaxDecimals);
    // With two decimals the doubled percent sign leaves "%.2f", which then prints 1.5 as "1.50". A
    // negative count is clamped to 0 and prints no decimals.
    m_decimalFormat = ns::format("%%.%df", decimals);
    if (m_itemName)
        m_itemName->setText(m_name);
    refreshData(false);
}

std::string MarketCell::formatted(float value) const { return ns::format(m_decimalFormat, double(value)); }

// Both tests are strict, so equal prices, and also a value that isn't a number, count as Same.
MarketCell::Comparison MarketCell::compare(float price, float lastClose)
{
    if (price > lastClose)
        return Comparison::Ascending;
    if (price < lastClose)
        return Comparison::Descending;
    return Comparison::Same;
}

// A rise is red and a fall is green, as is usual on Chinese markets; an unchanged price is white.
ui::Color MarketCell::colorOf(Comparison comparison)
{
    switch (comparison) {
    case Comparison::Ascending: return ui::Color::red();
    case Comparison::Descending: return ui::Color::green();
    case Comparison::Same: break;
    }
    return ui::Color::white();
}

void MarketCell::refreshData(bool isUdp)
{
    ns::requireMainThread();
    if (!m_itemLast)
        return;  // a cell without its layout shows nothing
    const std::shared_ptr<ui::Label> figures[] = { m_itemLast, m_itemUpDown, m_itemUpDownRate, m_itemOpen,
                                                   m_itemHigh, m_itemLow, m_itemLastClose };
    if (ns::doubleValue(ui::Device::current().systemVersion()) >= 9.0) {
        for (const auto& label : figures)
            label->setFont(ui::Font::systemFont(15));
    }

    float last = ns::floatValue(m_last);
    float open = ns::floatValue(m_open);
    float high = ns::floatValue(m_high);
    float low = ns::floatValue(m_low);
    float lastClose = ns::floatValue(m_lastClose);
    QuoteChange change = QuoteChange::of(last, lastClose);
    m_itemLast->setText(formatted(last));
    m_itemUpDown->setText(formatted(change.change));
    m_itemUpDownRate->setText(change.rateText());
    m_itemOpen->setText(formatted(open));
    m_itemHigh->setText(formatted(high));
    m_itemLow->setText(formatted(low));
    m_itemLastClose->setText(formatted(lastClose));

    m_result = compare(last, lastClose);
    // The last price, the change and the rate share one colour, while open, high and low are each
    // compared with the previous close. With a close of 100, an open of 101 is red and a low of 99
    // green, wherever the last price stands.
    m_kindColor = colorOf(m_result);
    m_itemLast->setTextColor(m_kindColor);
    m_itemUpDown->setTextColor(m_kindColor);
    m_itemUpDownRate->setTextColor(m_kindColor);
    m_itemOpen->setTextColor(colorOf(compare(open, lastClose)));
    m_itemHigh->setTextColor(colorOf(compare(high, lastClose)));
    m_itemLow->setTextColor(colorOf(compare(low, lastClose)));

    if (!isUdp) {
        // Filling a row isn't a price move. Ending the flash here also stops one that a reused row
        // still shows for its former quote.
        m_itemLast->endFlash(m_kindColor);
        return;
    }
    // A push at the previous close does not flash, but a flash still
    // showing ends half a second after it, as after any push.
    m_itemLast->flashPrice(m_result == Comparison::Ascending ? 1
            : m_result == Comparison::Descending             ? -1
                                                             : 0,
        m_kindColor);
}

// ---- Pushed quotes

void MarketCell::handleUdpNotification(const ns::Notification& notification)
{
    ns::requireMainThread();
    // Every row hears every batch: it applies its own code's quotes, oldest
    // first, and redraws once, showing the newest.
    if (m_code.empty())
        return;
    bool heard = false;
    for (const AFQuote& quote : AFUdpManager::quotesOf(notification)) {
        if (quote.code() != m_code)
            continue;
        heard = true;
        // Only what the push carries: a quote without "Open" keeps the open.
        for (auto [field, slot] : { std::pair { AFQuote::Last, &m_last }, std::pair { AFQuote::Open, &m_open },
                                    std::pair { AFQuote::High, &m_high }, std::pair { AFQuote::Low, &m_low } }) {
            // The slot points at the row's own field, so a later quote in the batch overwrites an
            // earlier one. Name, decimals and previous close aren't taken from pushes, so the
            // change is still measured against the close given to initData.
            if (quote.has(field))
                *slot = quote.text(field);
        }
    }
    // A batch without this row's code causes neither a redraw nor a flash.
    if (!heard)
        return;
    m_udpCode = m_code;
    refreshData(true);
}
