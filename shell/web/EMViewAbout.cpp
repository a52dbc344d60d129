/*
 * Shows the app's version and a two-row table whose rows open further pages. The outlets are bound
 * in the constructor, and the screen makes itself the table's data source and delegate once the
 * view has loaded. The table then calls back for its cells and taps, and the row number alone
 * decides both the text and the page opened.
 */
#include "shell/web/EMViewAbout.h"

#include "platform/foundation/Configuration.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "shell/web/EMViewFWTK.h"
#include "shell/web/EMViewGNJS.h"
#include "shell/web/WebPageScreen.h"

namespace {

// The order must match the row numbers tested in didSelectRow, and the count must match
// numberOfRows and the bound in cellForRow.
const char* const kRows[] = { "功能介绍", "服务条款" };

}  // namespace

EMViewAbout::EMViewAbout()
    : AppViewController(WebPageScreen::layoutByResolution("EMViewAbout", "EMViewAbout_iPhone"))
{
    bindOutlet("versionLab", m_versionLab);
    bindOutlet("tableView", m_tableView);
    bindAction("backbutton:", [this] {
        if (auto* navigation = navigationController())
            navigation->popViewController(true);
    });
}

void EMViewAbout::viewDidLoad()
{
    AppViewController::viewDidLoad();
    // The version comes from the configuration, with "V1.0.1" used when no value is set there.
    if (m_versionLab)
        m_versionLab->setText("当前版本 " + ns::Configuration::shared().string("app.version", "V1.0.1"));
    if (m_tableView) {
        // shared_from_this works only once a shared_ptr owns the screen, so this cannot move into
        // the constructor.
        auto self = std::static_pointer_cast<EMViewAbout>(shared_from_this());
        m_tableView->setDataSource(self);
        m_tableView->setDelegate(self);
    }
}

void EMViewAbout::viewDidAppear(bool animated)
{
    AppViewController::viewDidAppear(animated);
    // Clears a selection that is still there when the screen comes back to the front; with no
    // selected row nothing happens.
    if (m_tableView)
        if (auto selected = m_tableView->indexPathForSelectedRow())
            m_tableView->deselectRow(*selected, false);
}

std::shared_ptr<ui::TableViewCell> EMViewAbout::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // Colour, alignment and arrow are set on new cells only. Adding the arrow outside this block
    // would stack another one on the cell at each reuse.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
        cell->textLabel()->setTextColor(cg::Color::fromRGB255(118, 118, 118));
        auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("android_right.png"));
        arrow->setFrame(ui::Rect(290, 14, 10, 15));
        cell->contentView()->addSubview(arrow);
    }
    // The text is set on reused cells too, since they may still carry another row's text. The
    // bound keeps the index inside kRows.
    if (indexPath.row >= 0 && indexPath.row < 2)
        cell->textLabel()->setText(kRows[indexPath.row]);
    return cell;
}

void EMViewAbout::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    // Deselected before the page opens, so the row does not stay highlighted behind it.
    table.deselectRow(indexPath, true);
    if (indexPath.row == 0)
        open(std::make_shared<EMViewGNJS>(), "the feature page");
    else if (indexPath.row == 1)
        open(std::make_shared<EMViewFWTK>(), "the terms page");
}
