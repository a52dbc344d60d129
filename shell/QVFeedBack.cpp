/*
 * Offers three ways to give feedback (phone, mail and a form), a link to the store reviews, and
 * build information behind a long press. m_aboutArray supplies the titles and images that
 * cellForRow shows, and didSelectRow picks the action by row number. The press is measured by two
 * actions that share m_infoDownTime: infoStartAction records the start and infoEndAction compares
 * it with the release, so the start has to come first.
 */
#include "shell/QVFeedBack.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/services/StoreProductSheet.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "shell/QVBack.h"
#include "shell/QVFeedCell.h"
#include "shell/SupportContact.h"

namespace {

// Used both to ask the table for an old cell and to load a new one; the two must agree for cells
// to be reused.
constexpr const char* kCellIdentifier = "kAboutTableCelldentifier";

std::string version() { return ns::Configuration::shared().string("app.version"); }

}  // namespace

// The order of these entries is tied to the case numbers in didSelectRow; moving one here means
// moving its case as well.
QVFeedBack::QVFeedBack()
    : AppViewController("QVFeedBack")
    , m_aboutArray(ns::Value::array({
          { { "name", "电话反馈" }, { "imageName", "advice_mobile.png" } },
          { { "name", "邮件反馈" }, { "imageName", "advice_mail.png" } },
          { { "name", "意见反馈" }, { "imageName", "advice_logo.png" } },
      }))
{
    bindOutlet("aboutTableView", m_aboutTableView);
    bindOutlet("versionLab", m_versionLab);
    bindAction("backActio:", std::function<void()>([this] { backActio(); }));
    bindAction("appstore", std::function<void()>([this] { appstore(); }));
    bindAction("infoStartAction:", std::function<void()>([this] { infoStartAction(); }));
    bindAction("infoEndAction:", std::function<void()>([this] { infoEndAction(); }));
}

void QVFeedBack::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    if (m_versionLab)
        m_versionLab->setText("当前版本 " + version());
    // Without a table the screen still shows its version and handles its buttons.
    if (!m_aboutTableView)
        return;
    auto self = std::static_pointer_cast<QVFeedBack>(shared_from_this());
    m_aboutTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_aboutTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

std::shared_ptr<ui::TableViewCell> QVFeedBack::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // The cast gives null when the table has no spare cell or has one of another type; in both
    // cases a new cell is loaded.
    auto cell = std::dynamic_pointer_cast<QVFeedCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = QVFeedCell::loadFromLayout(kCellIdentifier);
    // A row outside the list gets a cell that is not filled in, and the array is not read past its
    // end.
    if (indexPath.row >= 0 && indexPath.row < int(m_aboutArray.size()))
        cell->initData(m_aboutArray[std::size_t(indexPath.row)]);
    return cell;
}

void QVFeedBack::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // Done before the action, so the row is no longer marked when the user comes back from what it
    // opened.
    table.deselectRow(indexPath, true);
    switch (indexPath.row) {
    case 0:
        SupportContact::confirmHotlineCall(false);
        break;
    case 1:
        SupportContact::composeFeedbackMail("邮件反馈(iPhone版本_" + version() + ")");
        break;
    case 2: open(std::make_shared<QVBack>(), "the feedback form"); break;
    default:
        break;
    }
}

void QVFeedBack::backActio()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}

void QVFeedBack::appstore()
{
    ns::requireMainThread();
    auto& sheet = svc::StoreProductSheet::shared();
    // The product sheet is preferred; only when it is unavailable does the code go on to open the
    // store's review address, with the same item number.
    if (sheet.isAvailable()) {
        sheet.present(kStoreItem, [] {});
        return;
    }
    svc::URLOpener::shared().openStoreURL(
        "itms-apps://" + ns::Configuration::shared().string("support.storeHost")
        + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + kStoreItem);
}

void QVFeedBack::infoStartAction()
{
    ns::requireMainThread();
    // The cast drops the fraction, here and at the release. A press from 100.9 to 105.1 is stored
    // as 100 and 105 and counts as 5, though 4.2 passed. Each new press overwrites the earlier
    // start.
    m_infoDownTime = static_cast<long long>(ns::Clock::current().now());
    ns::log(" infoStartAction 1");
    ns::logf(" infoDownTime = %lld", m_infoDownTime);
}

void QVFeedBack::infoEndAction()
{
    ns::requireMainThread();
    long long upTime = static_cast<long long>(ns::Clock::current().now());
    ns::log(" infoStartAction 2");
    ns::logf(" infoUpTime = %lld", upTime);
    // A hold of exactly the limit is enough; a shorter one only leaves its log lines.
    if (upTime - m_infoDownTime >= kBuildInfoHoldSeconds)
        SupportContact::showBuildInformation(false, SupportContact::Version::Build);
}
