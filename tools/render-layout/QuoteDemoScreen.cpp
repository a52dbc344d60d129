/*
 * Shows a fixed list of quotes, held in memory, in a table that comes from a layout. The
 * constructor binds the layout's outlets and actions by name; viewDidLoad() then makes the screen
 * the table's data source and delegate, and the table asks it for the row count and for cells. A
 * cell comes from the table's reuse queue or is made new, and is filled again for the row it is to
 * show. Change and rate are not stored but worked out from the last price and the previous close
 * at that moment.
 */
#include "QuoteDemoScreen.h"

#include "platform/foundation/Format.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SegmentedControl.h"
#include "platform/uikit/TableViewCell.h"

namespace {

const ui::Color kUp = ui::Color::fromRGB(0xF23B3B);
const ui::Color kDown = ui::Color::fromRGB(0x1DB954);
const ui::Color kRowBackground = ui::Color::fromRGB255(35, 35, 40);

// A row: name on the left, then last price, change and rate, right-aligned.
class QuoteCell : public ui::TableViewCell {
public:
    QuoteCell()
        : TableViewCell(Style::Default, "quote")
    {
        setBackgroundColor(kRowBackground);
        setSelectionStyle(SelectionStyle::Gray);
        textLabel()->setTextColor(ui::Color::white());
        textLabel()->setFont(ui::Font::systemFont(16));
        for (auto& column : m_columns) {
            column = std::make_shared<ui::Label>();
            column->setTextAlignment(ui::TextAlignment::Right);
            column->setFont(ui::Font::systemFont(15));
            // A long price such as 102450.00 has a narrow column, so the text may shrink from size
            // 15 to 60% of it, size 9.
            column->setAdjustsFontSizeToFitWidth(true);
            column->setMinimumScaleFactor(0.6);
            contentView()->addSubview(column);
        }
    }

    void show(const std::string& name, double last, double previousClose)
    {
        double change = last - previousClose;
        ui::Color color = change > 0 ? kUp : change < 0 ? kDown : ui::Color::white();
        textLabel()->setText(name);
        m_columns[0]->setText(ns::format("%.2f", last));
        m_columns[1]->setText(ns::format("%+.2f", change));
        // The rate is in percent of the previous close: 3862 against 3851 gives +11.00 and 11 /
        // 3851 * 100 = +0.29%. A previous close of zero shows +0.00% instead of dividing by zero.
        m_columns[2]->setText(ns::format("%+.2f%%", previousClose != 0 ? change / previousClose * 100 : 0.0));
        for (auto& column : m_columns)
            column->setTextColor(color);
    }

    void layoutSubviews() override
    {
        // The base class goes first, so that the frames set below are the ones that stand.
        TableViewCell::layoutSubviews();
        double height = contentView()->bounds().height();
        textLabel()->setFrame({ 12, 0, 90, height });
        m_columns[0]->setFrame({ 102, 0, 76, height });
        m_columns[1]->setFrame({ 184, 0, 56, height });
        m_columns[2]->setFrame({ 246, 0, 62, height });
    }

private:
    std::shared_ptr<ui::Label> m_columns[3];
};

}  // namespace

QuoteDemoScreen::QuoteDemoScreen()
    : ViewController("QuoteDemo_iPhone")
    , m_quotes {
        { "九州银", 3862, 3851 },
        { "九州铜", 48210, 48530 },
        { "九州铝", 13875, 13875 },
        { "九州镍", 102450, 101220 },
        { "上海黄金", 268.35, 267.10 },
        { "现货白银", 17.42, 17.58 },
        { "伦敦金", 1275.40, 1259.65 },
        { "COMEX期金", 1281.30, 1282.90 },
        { "NYME原油", 102.63, 101.88 },
        { "恒生指数", 22963.72, 23081.15 },
    }
{
    setTitle("行情");
    bindOutlet("marketNameLabel", m_marketName);
    bindOutlet("periodControl", m_period);
    bindOutlet("quoteTable", m_table);
    bindOutlet("refreshButton", m_refresh);
    bindOutlet("watchButton", m_watch);
    bindAction("onRefresh", [this] { m_table->reloadData(); });
    bindAction("onToggleWatch", [](ui::Control& sender) { sender.setSelected(!sender.isSelected()); });
    bindAction("onPeriodChanged", [] {});
}

void QuoteDemoScreen::viewDidLoad()
{
    if (!m_table)
        return;
    // The shared pointer needs an owner of this object, which does not exist yet while the
    // constructor runs.
    auto self = std::static_pointer_cast<QuoteDemoScreen>(sharedSelf());
    m_table->setDataSource(self);
    m_table->setDelegate(self);
}

int QuoteDemoScreen::numberOfRows(ui::TableView&, int)
{
    return static_cast<int>(m_quotes.size());
}

std::shared_ptr<ui::TableViewCell> QuoteDemoScreen::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    // The cast holds as long as the cells queued under "quote" are QuoteCells, whose constructor
    // sets that identifier.
    auto cell = std::static_pointer_cast<QuoteCell>(table.dequeueReusableCell("quote"));
    if (!cell)
        cell = std::make_shared<QuoteCell>();
    const Quote& quote = m_quotes[indexPath.row];
    cell->show(quote.name, quote.last, quote.previousClose);
    return cell;
}
