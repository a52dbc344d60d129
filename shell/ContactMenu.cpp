/*
 * Shows a table of titled rows, each paired with the action its tap runs. The rows are fixed at
 * construction; the static row makers supply ready pairs for a subclass or creator to combine.
 * viewDidLoad connects the table to this object, which then answers its cell and selection calls
 * by indexing m_rows, so a row's position in that vector is its position on screen. Both the label
 * and the table are optional.
 */
#include "shell/ContactMenu.h"

#include "AFLib/AFUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "shell/ScreenRegistry.h"
#include "shell/SupportContact.h"

namespace {

constexpr const char* kCellIdentifier = "kAboutTableCelldentifier";

}  // namespace

ContactMenu::ContactMenu(std::string layoutName, std::vector<Row> rows)
    : AppViewController(std::move(layoutName))
    , m_rows(std::move(rows))
{
    bindOutlet("aboutTableView", m_aboutTableView);
    bindOutlet("infolabel", m_infolabel);
    // The action holds a plain this, so it must not be run after the menu is destroyed.
    bindAction("backActio:", std::function<void()>([this] { backActio(); }));
}

ContactMenu::Row ContactMenu::hotlineRow()
{
    return { "客服热线", [] { SupportContact::confirmHotlineCall(false); } };
}

ContactMenu::Row ContactMenu::feedbackMailRow()
{
    return { "意见反馈", [] { SupportContact::composeFeedbackMail("意见反馈(iPhone版本)"); } };
}

// The Mingle page lives with the web pages, a layer above this menu.
ContactMenu::Row ContactMenu::mingleRow(ContactMenu* menu)
{
    // The row keeps a plain pointer, so it belongs in the rows of that same menu, or of something
    // the menu outlives. The screen is made at each tap; if the registry gives null, open logs it
    // and nothing is pushed.
    return { "Brenmoor觅聊", [menu] { menu->open(ScreenRegistry::shared().make("mingleView")); } };
}

void ContactMenu::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(229, 229, 229));
    if (m_infolabel) {
        m_infolabel->setUserInteractionEnabled(true);
        auto press = ui::LongPressGestureRecognizer::make([](ui::GestureRecognizer& recognizer) {
            if (recognizer.state() != ui::GestureRecognizer::State::Cancelled)
                SupportContact::showBuildInformation(true, SupportContact::Version::Build);
        });
        press->setMinimumPressDuration(kBuildInfoPressSeconds);
        m_infolabel->addGestureRecognizer(press);
    }
    if (!m_aboutTableView)
        return;
    // shared_from_this needs a shared_ptr that already owns the menu, so this cannot move into the
    // constructor, and the menu must be created through a shared_ptr.
    auto self = std::static_pointer_cast<ContactMenu>(shared_from_this());
    m_aboutTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_aboutTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

void ContactMenu::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    // Clears a highlight left over when the user comes back to this screen; the same is done on
    // leaving.
    deselect();
}

void ContactMenu::viewWillDisappear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillDisappear(animated);
    deselect();
}

void ContactMenu::deselect()
{
    if (!m_aboutTableView)
        return;
    if (auto selected = m_aboutTableView->indexPathForSelectedRow())
        m_aboutTableView->deselectRow(*selected, true);
}

void ContactMenu::backActio()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}

std::vector<std::string> ContactMenu::rowTitles() const
{
    ns::requireMainThread();
    std::vector<std::string> titles;
    for (const auto& row : m_rows)
        titles.push_back(row.first);
    return titles;
}

std::shared_ptr<ui::TableViewCell> ContactMenu::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        // Added only when a cell is created. Doing it for reused cells too would stack another
        // chevron on each reuse.
        auto chevron = std::make_shared<ui::ImageView>();
        chevron->setFrame({ 290, 14, 10, 15 });
        chevron->setImage(ui::Image::named("android_right.png"));
        cell->contentView()->addSubview(chevron);
    }
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    cell->textLabel()->setTextColor(AFUtils::UIColorFromRed(118, 118, 118));
    // The title is set on every call because a reused cell may still carry another row's text.
    if (indexPath.row >= 0 && indexPath.row < int(m_rows.size()))
        cell->textLabel()->setText(m_rows[std::size_t(indexPath.row)].first);
    return cell;
}

void ContactMenu::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    if (indexPath.row < 0 || indexPath.row >= int(m_rows.size()))
        return;
    // The highlight is cleared before the action runs, since the action may push another screen
    // over this one.
    table.deselectRow(indexPath, true);
    // An empty action is allowed: tapping such a row only clears its highlight.
    if (m_rows[std::size_t(indexPath.row)].second)
        m_rows[std::size_t(indexPath.row)].second();
}
