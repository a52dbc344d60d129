/*
 * Runs the user's tab as one table whose rows are rebuilt from the login state. viewDidLoad wires
 * the table once; viewWillAppear then calls refreshHeader, which fills the three row arrays and
 * the header, sets or drops the footer and reloads. The table callbacks find their rows through
 * rowsOfSection, and didSelectRow sends a tap on by section and row index. The arrays hold only
 * titles and icons, so the order in which refreshHeader builds them must match the cases in the
 * selection methods.
 */
#include "shell/QVSocialView.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/libs/http/views/ImageViewQuillane.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PresentationOrientation.h"
#include "shell/AccountScreens.h"
#include "shell/AccountSession.h"
#include "shell/AlertHandler.h"
#include "shell/AppServices.h"
#include "shell/EMxiugai.h"
#include "shell/QVToolsView.h"
#include "shell/ScreenRegistry.h"
#include "shell/SocialCell.h"
#include "shell/SupportContact.h"

namespace {

ns::Value row(const char* name, const char* imageName) { return { { "name", name }, { "imageName", imageName } }; }

// The community games' rows: title, icon, the registered screen it opens.
struct GameRow {
    const char* name;
    const char* imageName;
    const char* screen;
};
// The index in this table is also the row in section 3: refreshHeader builds the rows from it and
// didSelectGameRow reads the screen name back by the same index, so an entry added here needs no
// other change.
constexpr GameRow kGameRows[] = { { "K线游戏", "kxianyouxi.png", "M2001RankingView" },
    { "美元指数预测", "meiyuanzhishu.png", "M2002MainView" }, { "二元期权", "eryuanqiquan.png", "M2005MainView" } };

}  // namespace

// The outlets are member pointers that may stay null, which is why later code tests each before
// use. The actions capture a plain this, so they must not run after the screen is gone.
QVSocialView::QVSocialView()
    : AppViewController(kLayoutName)
{
    bindOutlet("myTopHead", m_myTopHead);
    bindOutlet("headLogo", m_headLogo);
    bindOutlet("nameRef", m_nameRef);
    bindOutlet("zhuceRef", m_zhuceRef);
    bindOutlet("dengluRef", m_dengluRef);
    bindOutlet("myFootView", m_myFootView);
    bindOutlet("quitLogin", m_quitLogin);
    bindOutlet("listTableView", m_listTableView);
    bindAction("zhuceBtn:", std::function<void()>([this] { zhuceBtn(); }));
    bindAction("dengluBtn:", std::function<void()>([this] { dengluBtn(); }));
    bindAction("quitPro:", std::function<void()>([this] { quitPro(); }));
    bindAction("ButAction:", std::function<void()>([this] { ButAction(); }));
}

void QVSocialView::viewDidLoad()
{
    ns::requireMainThread();
    AppViewController::viewDidLoad();
    view()->setBackgroundColor(AFUtils::UIColorFromRed(239, 239, 244));
    if (m_headLogo)
        m_headLogo->layer().cornerRadius = 30;
    if (m_quitLogin)
        m_quitLogin->layer().cornerRadius = 5;
    // Without a table the header and footer stay where the layout put them.
    if (!m_listTableView)
        return;
    // The header and footer are laid out beside the table; the table owns them.
    if (m_myTopHead)
        m_myTopHead->removeFromSuperview();
    if (m_myFootView)
        m_myFootView->removeFromSuperview();
    // Only the header is fixed here; refreshHeader attaches the footer, because it depends on the
    // login state.
    m_listTableView->setTableHeaderView(m_myTopHead);
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    // The cast goes down to this class first, because the data source and delegate are separate
    // bases that the pointer from shared_from_this can't be statically cast to directly. The
    // screen must already be held by a shared_ptr.
    auto self = std::static_pointer_cast<QVSocialView>(shared_from_this());
    m_listTableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_listTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

// Runs at each appearance, so a login made on a pushed screen shows up on return. The rows are
// drawn at once from stored state, without waiting for the request.
void QVSocialView::viewWillAppear(bool animated)
{
    ns::requireMainThread();
    AppViewController::viewWillAppear(animated);
    refreshHeader();
    requestActivityList();
}

// Reads the login state once and uses it for the rows, the header and the footer, so that they
// agree. It rebuilds the arrays from scratch and can be called again at any time, as quitPro does
// after a logout.
void QVSocialView::refreshHeader()
{
    auto& defaults = ns::UserDefaults::standard();
    bool loggedIn = AccountSession::isProductSiteUser();
    m_sectionArray1 = ns::Value::array({ row("推送设置", "tuisong.png"), row("客服热线", "kefu.png"),
        row("意见反馈", "yijian.png") });
    // Appended last, so it becomes row 3 and the indices of the three rows before it are the same
    // for a guest: 3 rows logged out, 4 logged in.
    if (loggedIn)
        m_sectionArray1.push_back(row("密码修改", "mima.png"));
    m_sectionArray2 = ns::Value::array({ row("账号", "zhanghao.png"), row("快讯设置", "shezhi.png"),
        row("通知设置", "tongzhi.png"), row("工具", "gongju.png") });
    m_sectionArray3 = ns::Value::array();
    for (const GameRow& game : kGameRows)
        m_sectionArray3.push_back(row(game.name, game.imageName));
    if (m_nameRef) {
        m_nameRef->setText(loggedIn ? defaults.stringForKey(kUserNameKey).value_or("") : "");
        m_nameRef->setHidden(!loggedIn);
    }
    if (m_zhuceRef)
        m_zhuceRef->setHidden(loggedIn);
    if (m_dengluRef)
        m_dengluRef->setHidden(loggedIn);
    if (m_headLogo) {
        if (loggedIn) {
            m_headLogo->setBackgroundColor(cg::Color::red());
            // The stored picture is a path joined to the site's base address. With none stored the
            // address is the base alone; if it doesn't parse as a URL, the logo keeps its present
            // image.
            std::string address = ns::Configuration::shared().string("productSite.baseUrl")
                + defaults.stringForKey(kPictureKey).value_or("");
            if (auto url = net::URL::fromString(address))
                ImageViewQuillane::setImageWithURL(m_headLogo, *url);
        } else {
            // Cancelled before the placeholder is set, so an avatar still loading from the
            // logged-in state can't replace it afterwards.
            ImageViewQuillane::cancelImageRequestOperation(*m_headLogo);
            m_headLogo->setImage(ui::Image::named("headicon"));
        }
    }
    if (m_listTableView) {
        // A guest gets no footer. The reload comes after the arrays are complete, since the table
        // asks for its row counts from them.
        m_listTableView->setTableFooterView(loggedIn ? m_myFootView : nullptr);
        m_listTableView->reloadData();
    }
}

// The activity document only tells whether there is news on the activity
// page; this tab lists no activity row, so either answer just refreshes it.
void QVSocialView::requestActivityList()
{
    std::string url = ns::Configuration::shared().string("mobileSite.baseUrl") + "/actity/nolb.xml";
    // The request may outlast the screen: a weak reference lets the screen go, and a late reply
    // then does nothing.
    std::weak_ptr<QVSocialView> weak = std::static_pointer_cast<QVSocialView>(shared_from_this());
    AFNetManager::httpRequestAsync(url, [weak](std::optional<std::string>, std::optional<ns::Error>) {
        if (auto self = weak.lock(); self && self->m_listTableView)
            self->m_listTableView->reloadData();
    });
}

void QVSocialView::zhuceBtn()
{
    ns::requireMainThread();
    // The account screens come from a provider that may not be set; the tap is then only logged.
    if (auto screens = AppServices::shared().accountScreens())
        open(screens->registerScreen("注册"));
    else
        ns::log("QVSocialView: no account screens to register with");
}

void QVSocialView::dengluBtn()
{
    ns::requireMainThread();
    if (auto screens = AppServices::shared().accountScreens())
        open(screens->loginScreen(true));
    else
        ns::log("QVSocialView: no account screens to log in with");
}

void QVSocialView::quitPro()
{
    ns::requireMainThread();
    std::weak_ptr<QVSocialView> weak = std::static_pointer_cast<QVSocialView>(shared_from_this());
    // The alert holds the screen weakly, so an answer after the screen is gone logs nobody out.
    // Only button 1 goes on, and logout must come before refreshHeader, which reads the login
    // state again.
    AlertHandler::show("提示", "您确定要退出登录吗？", "取消", { "确定" }, [weak](int button) {
        auto self = weak.lock();
        if (!self || button != 1)
            return;
        AccountSession::logout();
        self->refreshHeader();
    });
}

void QVSocialView::ButAction()
{
    ns::requireMainThread();
    // The test uses the count before this tap: taps 1 to 10 see 0 to 9 and return, while the
    // eleventh sees 10, resets the count and shows the information. No time limit applies, so slow
    // taps add up too.
    if (m_papa++ < kBuildInfoTaps - 1)
        return;
    m_papa = 0;
    SupportContact::showBuildInformation(true, SupportContact::Version::Short);
}

int QVSocialView::numberOfRows(ui::TableView&, int section)
{
    ns::requireMainThread();
    const ns::Value* rows = rowsOfSection(section);
    return rows ? int(rows->size()) : 0;
}

// Maps a section to its array. Section 0 is one of the four the table is told of but has no array,
// so the null result makes numberOfRows answer 0 for it.
const ns::Value* QVSocialView::rowsOfSection(int section) const
{
    switch (section) {
    case 1: return &m_sectionArray1;
    case 2: return &m_sectionArray2;
    case 3: return &m_sectionArray3;
    default: return nullptr;
    }
}

std::optional<double> QVSocialView::heightForRow(ui::TableView&, const ui::IndexPath&) { return SocialCell::kRowHeight; }

std::shared_ptr<ui::TableViewCell> QVSocialView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    std::shared_ptr<SocialCell> cell = std::dynamic_pointer_cast<SocialCell>(table.dequeueReusableCell(SocialCell::kReuseIdentifier));
    if (!cell)
        cell = SocialCell::loadFromLayout();
    // An index outside the current array leaves the cell without new data instead of reading past
    // the end.
    const ns::Value* rows = rowsOfSection(indexPath.section);
    if (rows && indexPath.row >= 0 && indexPath.row < int(rows->size()))
        cell->initData((*rows)[std::size_t(indexPath.row)]);
    return cell;
}

void QVSocialView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    table.deselectRow(indexPath, true);
    // Sections 2 and 3 have methods of their own; what is left below is section 1, whose cases
    // follow the order in refreshHeader.
    if (indexPath.section == 2) {
        didSelectSettingRow(indexPath.row);
        return;
    }
    if (indexPath.section == 3) {
        didSelectGameRow(indexPath.row);
        return;
    }
    if (indexPath.section != 1)
        return;
    switch (indexPath.row) {
    case 0:
        if (auto screens = AppServices::shared().accountScreens())
            open(screens->pushSettingScreen());
        break;
    case 1:
        SupportContact::confirmHotlineCall(true);
        break;
    case 2:
        SupportContact::composeFeedbackMail("意见反馈(iPhone版本)");
        break;
    case 3:
        // Checked again at the tap, because the row was listed from the login state at the last
        // refresh and the session may have ended since.
        if (AccountSession::isProductSiteUser())
            open(std::make_shared<EMxiugai>());
        else
            AFUtils::alertMessage("您尚未登录");
        break;
    default:
        break;
    }
}

// The account, settings and tools screens, which nothing else in the app
// leads to.
void QVSocialView::didSelectSettingRow(int row)
{
    auto screens = AppServices::shared().accountScreens();
    switch (row) {
    case 0:
        // This row goes by its own stored flag, not by the product-site check that the header
        // uses. An unset flag leads to the login.
        if (screens)
            open(ns::UserDefaults::standard().boolForKey("QV_USER_IS_LOGIN") ? screens->accountScreen()
                                                                             : screens->loginScreen(true));
        break;
    case 1:
        if (screens)
            open(screens->settingsScreen());
        break;
    case 2:
        if (screens)
            open(screens->notificationSettingScreen());
        break;
    case 3: open(std::make_shared<QVToolsView>()); break;
    default: break;
    }
}

// The games live a layer above: the registry makes them (the login for a
// guest). The K-line game runs in landscape, so it is presented, which
// turns the window; the others are pushed.
void QVSocialView::didSelectGameRow(int row)
{
    // Guards the table lookups below; with three games only rows 0 to 2 pass.
    if (row < 0 || row >= int(std::size(kGameRows)))
        return;
    auto screen = ScreenRegistry::shared().make(kGameRows[row].screen);
    // The way of opening is chosen by the interface the screen implements, not by its row. A null
    // screen fails this test and so goes to open, along with its registered name.
    if (screen && dynamic_cast<ui::PresentationOrientation*>(screen.get()))
        presentViewController(std::move(screen), true);
    else
        open(std::move(screen), kGameRows[row].screen);
}
