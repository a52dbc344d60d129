/*
 * Shows one table in two modes, a price list and a converter, both fed from the same downloaded
 * rates. The mode is held in m_viewType, and shownRows derives the visible rows from it, so the
 * row count, the cells and the selection agree on what an index means. Whoever changes the mode or
 * the rates has to reload the table afterwards. Amounts typed in converter mode travel between the
 * cells through M1001Data, not through this screen.
 */
#include "community/M1001MainView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "community/M1001ConvertCell.h"
#include "community/M1001Data.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "shell/SVWaitingView.h"

namespace {

// Tags by which rateCell finds its subviews again in a reused cell.
constexpr int kFlagTag = 100101;
constexpr int kPriceTag = 100102;
constexpr int kNameTag = 100103;

}  // namespace

M1001MainView::M1001MainView() : AppViewController(kLayoutName)
{
    bindOutlet("changeBut", m_changeBut);
    bindOutlet("whTableView", m_whTableView);
    bindOutlet("pickerUIView", m_pickerUIView);
    bindAction("changeAction:", [this] { changeAction(); });
    bindAction("backAction:", [this] { backAction(); });
}

M1001MainView::~M1001MainView() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

ns::Value M1001MainView::cnyRow()
{
    // Equal money and rmb make the rate 1, so 250 typed in this row sets a base of 250 CNY.
    return { { "name", "人民币" }, { "code", "CNY" }, { "money", "100" }, { "rmb", "100" } };
}

void M1001MainView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    // Observer, data source and delegate need a shared_ptr to this screen, which the constructor
    // could not supply yet.
    auto self = std::static_pointer_cast<M1001MainView>(shared_from_this());
    ns::NotificationCenter::defaultCenter().addObserver<M1001MainView>(self, kKeyboardWillChangeFrame, nullptr,
        [](M1001MainView& screen, const ns::Notification& n) { screen.keyboardDidChangeFrame(n); });
    m_whTableView->setDataSource(self);
    m_whTableView->setDelegate(self);
    initView();
}

void M1001MainView::initView()
{
    ui::Rect frame = m_whTableView->frame();
    frame.size.height = AFUtils::currentResolution() == 3 ? 504.0 : 416.0;
    m_whTableView->setFrame(frame);
    // The full-height frame is kept because keyboardDidChangeFrame computes from it and not from
    // the table's current, perhaps already shortened, frame.
    m_tableViewFrame = frame;
}

void M1001MainView::viewWillAppear(bool animated)
{
    AppViewController::viewWillAppear(animated);
    // Each appearance starts in the price list. The mode is set before the reload, since shownRows
    // reads it.
    m_viewType = RateList;
    m_changeBut->setTitle("兑换");
    m_whTableView->reloadData();  // the converter rows may still be on screen
    refreshData();
    m_pickerUIView->setHidden(true);
}

void M1001MainView::refreshData()
{
    appStartAnim();
    m_loading = true;
    std::string url = ns::Configuration::shared().string("unionNews.baseUrl") + kRatesPath;
    auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(url)));
    // The request may outlive the screen. A weak pointer lets the screen go meanwhile, and a late
    // reply is then dropped.
    std::weak_ptr<M1001MainView> weak = std::static_pointer_cast<M1001MainView>(shared_from_this());
    operation->setCompletionBlockWithSuccess(
        [weak](QLHTTPRequestOperation& operation, const QLResponseObject&) {
            auto self = weak.lock();
            if (!self)
                return;
            self->appStopAnim();
            self->m_loading = false;
            std::optional<ns::Value> rows =
                ns::JsonSerialization::JSONObjectWithData(operation.responseData().value_or(ns::Data()));
            // A reply that is not a JSON array leaves the previous rates in place; an empty array
            // does clear them.
            if (rows && rows->is_array()) {
                self->m_whArray = ns::Value::array();
                for (ns::Value& row : *rows) {
                    // Entries that are not objects are dropped, so the rows kept can be read by
                    // key.
                    if (row.is_object())
                        self->m_whArray.push_back(std::move(row));
                }
            }
            self->m_whTableView->reloadData();
        },
        [weak](QLHTTPRequestOperation&, const ns::Error&) {
            // A failed request ends the loading state and keeps the rates already shown.
            if (auto self = weak.lock()) {
                self->appStopAnim();
                self->m_loading = false;
            }
        });
    operation->start();
}

void M1001MainView::changeAction()
{
    const bool toConverter = m_viewType == RateList;
    m_viewType = toConverter ? Converter : RateList;
    // The button names the mode it leads to, not the one on screen, so it changes together with
    // m_viewType.
    m_changeBut->setTitle(toConverter ? "牌价" : "兑换");
    m_whTableView->reloadData();
    m_pickerUIView->setHidden(!toConverter);
}

void M1001MainView::backAction()
{
    // Ends editing first, so the keyboard does not stay up while the screen is popped.
    view()->endEditing(true);
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

ns::Value M1001MainView::shownRows() const
{
    // Without rates the converter is empty too: a lone CNY row would have nothing to convert to.
    if (m_viewType != Converter || m_whArray.empty())
        return m_whArray;
    // The CNY row goes into a fresh array and m_whArray stays untouched, so switching modes
    // repeatedly never adds a second one. In converter mode index 0 is CNY and index 1 is the
    // first rate.
    ns::Value rows = ns::Value::array({ cnyRow() });
    rows.insert(rows.end(), m_whArray.begin(), m_whArray.end());
    return rows;
}

int M1001MainView::numberOfRows(ui::TableView&, int) { return static_cast<int>(shownRows().size()); }

std::shared_ptr<ui::TableViewCell> M1001MainView::cellForRow(ui::TableView& table, const ui::IndexPath& path)
{
    ns::Value rows = shownRows();
    const ns::Value& row = rows.at(static_cast<std::size_t>(path.row));
    if (m_viewType == RateList)
        return rateCell(table, row);
    // The cast also yields null for the plain fallback cell below, which carries the same
    // identifier, so the layout is tried again instead of treating that cell as a converter row.
    auto cell = std::dynamic_pointer_cast<M1001ConvertCell>(table.dequeueReusableCell(M1001ConvertCell::kReuseIdentifier));
    if (!cell) {
        cell = M1001ConvertCell::loadFromLayout();
        if (!cell)
            return std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, M1001ConvertCell::kReuseIdentifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    // Done for new and reused cells alike; a reused one still holds another currency's code and
    // amount.
    cell->initWithDict(row);
    return cell;
}

std::shared_ptr<ui::TableViewCell> M1001MainView::rateCell(ui::TableView& table, const ns::Value& row)
{
    auto cell = table.dequeueReusableCell(kRateCellIdentifier);
    // Subviews are built only for a new cell. Adding them on reuse would stack labels on top of
    // each other.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kRateCellIdentifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
        auto flag = std::make_shared<ui::ImageView>(ui::Rect(10, 5, 50, 50));
        flag->setTag(kFlagTag);
        auto price = std::make_shared<ui::Label>(ui::Rect(70, 6, 220, 40));
        price->setTag(kPriceTag);
        price->setTextColor(ui::Color::black());
        auto name = std::make_shared<ui::Label>(ui::Rect(76, 38, 200, 20));
        name->setTag(kNameTag);
        name->setFont(cg::Font::systemFont(12));
        name->setTextColor(ui::Color::black());
        for (const std::shared_ptr<ui::View>& view : { std::shared_ptr<ui::View>(flag), std::shared_ptr<ui::View>(price),
                 std::shared_ptr<ui::View>(name) })
            cell->contentView()->addSubview(view);
    }
    const std::string code = ns::stringForKey(row, "code");
    std::string flag = M1001Data::flagImageName(code);
    // The static casts rely on the tags being given to exactly these view types above. An empty
    // image is set when there is no flag, or a reused cell would keep the previous currency's.
    std::static_pointer_cast<ui::ImageView>(cell->contentView()->viewWithTag(kFlagTag))
        ->setImage(flag.empty() ? ui::Image() : ui::Image::named(flag));
    // The list prices 100 units of every currency.
    std::optional<float> price = M1001Data::cnyOf(row, 100.0f);
    // A row with rmb 50 and money 1000 gives 100 * 50 / 1000, so the label reads "5.00 CNY" after
    // the code; an unusable rate reads "--".
    std::static_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kPriceTag))
        ->setText(ns::format(" 100 %@ = %@ CNY", code, price ? ns::format("%.2f", *price) : std::string("--")));
    std::static_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kNameTag))->setText(ns::stringForKey(row, "name"));
    return cell;
}

void M1001MainView::didSelectRow(ui::TableView&, const ui::IndexPath& path)
{
    ns::Value rows = shownRows();
    // The index is checked against the rows of the current mode, and the chosen row is kept as a
    // copy that a later reply does not alter.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < rows.size())
        m_dict = rows[static_cast<std::size_t>(path.row)];
}

std::optional<ns::Value> M1001MainView::dictWithCode(const std::string& code) const
{
    // Searches the rows of the current mode, so "CNY" from cnyRow is found only in the converter.
    // The first match wins, and it is returned by value because the array lives only as long as
    // the loop.
    for (const ns::Value& row : shownRows()) {
        if (ns::stringForKey(row, "code") == code)
            return row;
    }
    return std::nullopt;
}

void M1001MainView::keyboardDidChangeFrame(const ns::Notification& notification)
{
    std::optional<ui::Rect> end = ui::Keyboard::frame(notification.userInfo, ui::Keyboard::kFrameEndUserInfoKey);
    ui::Rect frame = m_tableViewFrame;
    // A keyboard whose end frame starts at the screen's bottom edge is hidden, and the table gets
    // its full height back. Otherwise a 416 high table with a 216 high keyboard shrinks to 200.
    if (end && end->origin.y != ui::Screen::main().bounds().size.height)
        frame.size.height -= end->size.height;
    m_whTableView->setFrame(frame);
}
