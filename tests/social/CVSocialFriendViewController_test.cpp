// The friend picker: sections and index by pinyin, the recent group, search,
// a pick handed to the edit screen and moved to the newest place without a
// duplicate, and a first visit that fetches the list from the service.

#include "social/CVSocialFriendViewController.h"

#include "platform/uikit/Label.h"
#include "platform/uikit/TableViewCell.h"
#include "social/CVMaskView.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialData.h"
#include "tests/social/ShareScreenTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// The link name is derived from the id, so a test can tell which of the two names a pick hands on:
// id 2 gives link_2.
std::shared_ptr<CVSFriendEntity> person(std::string usid, std::string name, std::string pinyin)
{
    auto entity = std::make_shared<CVSFriendEntity>();
    entity->usid = usid;
    entity->name = std::move(name);
    entity->linkName = "link_" + usid;
    entity->pinyin = std::move(pinyin);
    return entity;
}

std::vector<std::string> titles(const CVSocialFriendSections& sections)
{
    std::vector<std::string> out;
    for (const auto& section : sections.sections())
        out.push_back(section.title);
    return out;
}

std::vector<std::string> names(const std::vector<CVSocialFriendSections::Friend>& friends)
{
    std::vector<std::string> out;
    for (const auto& f : friends)
        out.push_back(f->name);
    return out;
}

// Stands in for the edit screen and keeps the picked texts in order.
class Picked : public CVSGridViewItemClickedDelegate {
public:
    void itemClicked(const std::string& text) override { items.push_back(text); }
    std::vector<std::string> items;
};

TEST(CVSocialFriendSectionsTest, LettersInOrderOtherNamesLastAndFriendsWithoutPinyinSkipped)
{
    CVSUserManager::FriendDictionary friends {
        { "1", person("1", "张三", "zhangsan") },
        { "2", person("2", "李四", "Lisi") },
        { "3", person("3", "007", "007") },
        { "4", person("4", "无名", "") },  // skipped, and the rest still listed
        { "5", person("5", "刘备", "liubei") },
        { "6", person("6", "赵云", "zhaoyun") },
    };
    CVSocialFriendSections sections(friends, {});
    // The case of the pinyin does not matter: Lisi and liubei share L. 007 has no letter and falls
    // under the sign group at the end, and the friend with empty pinyin opens no group.
    EXPECT_EQ(titles(sections), (std::vector<std::string> { "L", "Z", "符" }));
    EXPECT_EQ(sections.indexTitles(), (std::vector<std::string> { "L", "Z", "符" }));
    EXPECT_EQ(names(sections.sections()[1].friends), (std::vector<std::string> { "张三", "赵云" }));
    EXPECT_FALSE(sections.hasRecentSection());

    // Seven recent: the last five, newest first, in front; not searched twice.
    CVSUserManager::FriendArray recent;
    // The list runs from oldest to newest. Its last five are 3, 5, 6, 1, 5, shown in reverse as 5,
    // 1, 6, 5, 3; a friend who occurs twice is shown twice.
    for (const char* id : { "1", "2", "3", "5", "6", "1", "5" })
        recent.push_back(friends[id]);
    CVSocialFriendSections withRecent(friends, recent);
    EXPECT_EQ(titles(withRecent).front(), "常");
    EXPECT_EQ(
        names(withRecent.sections()[0].friends), (std::vector<std::string> { "刘备", "张三", "赵云", "刘备", "007" }));
    EXPECT_EQ(withRecent.indexTitles(), (std::vector<std::string> { "常", "L", "Z", "符" }));
    // This friend stands twice in the recent group and once under L, yet is found once.
    EXPECT_EQ(names(withRecent.search("刘")), (std::vector<std::string> { "刘备" }));
    CVSUserManager::FriendDictionary latin { { "7", person("7", "alice li", "alice") } };
    EXPECT_EQ(names(CVSocialFriendSections(latin, {}).search("LI")), (std::vector<std::string> { "alice li" }));

    // A pick moves the friend to the newest place, once.
    auto after = CVSocialFriendSections::recentAfterPick(recent, friends["2"]);
    // The picked friend leaves the second place and joins the end; the other friends keep their
    // order and their duplicates, so the length stays 7.
    EXPECT_EQ(names(after), (std::vector<std::string> { "张三", "007", "刘备", "赵云", "张三", "刘备", "李四" }));
    after = CVSocialFriendSections::recentAfterPick(after, friends["1"]);
    // Both entries of the picked friend go and one is added, which takes the list from 7 to 6.
    EXPECT_EQ(names(after), (std::vector<std::string> { "007", "刘备", "赵云", "刘备", "李四", "张三" }));
}

class CVSocialFriendViewControllerTest : public sharingtest::ShareScreenTest {
protected:
    std::shared_ptr<CVSocialFriendViewController> open()
    {
        auto screen = std::make_shared<CVSocialFriendViewController>(host);
        screen->setCvsDelegate(picked);
        show(screen);
        return screen;
    }
    std::shared_ptr<Picked> picked = std::make_shared<Picked>();
};

TEST_F(CVSocialFriendViewControllerTest, APickGoesToTheEditScreenAndBecomesTheNewestRecent)
{
    // With a list already stored for the platform the screen has its sections as soon as it is
    // shown, without a fetch.
    CVSUserManager& users = CVSUserManager::shareInstance();
    users.setFriendsDictionary({ { "1", person("1", "张三", "zhangsan") }, { "2", person("2", "李四", "lisi") },
                                   { "3", person("3", "王五", "wangwu") }, { "4", person("4", "Amy", "amy") } },
        "blipper");
    users.setAtFriendsArray({ person("2", "李四", "lisi"), person("3", "王五", "wangwu") }, "blipper");
    auto screen = open();
    ASSERT_TRUE(screen->sections());
    auto& table = *screen->tableView();
    // The recent group and the letters A, L, W and Z.
    EXPECT_EQ(table.numberOfSections(), 5);
    EXPECT_EQ(screen->indexView()->subviews().size(), 5u);
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-friend-picker.png")));

    // 李四 from the recent group.
    screen->didSelectRow(table, { 0, 1 });
    // The edit screen gets the link name behind an @ sign, not the name shown in the list.
    EXPECT_EQ(picked->items, (std::vector<std::string> { "@link_2" }));
    // The pick was the older entry and now stands last, the newest place, without a second copy.
    EXPECT_EQ(names(users.atFriendsDictionaryWithSnsName("blipper")), (std::vector<std::string> { "王五", "李四" }));
    // Gives the return to the previous screen time to finish before the top of the stack is
    // checked.
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());

    // Search in any case; an empty text ends it.
    auto again = open();
    uitest::type(again->searchBar(), "AM");
    EXPECT_TRUE(again->isSearch());
    // While a search is on, section 0 holds its results, here the one name that contains "am" in
    // either case.
    ASSERT_EQ(again->tableView()->numberOfRows(0), 1);
    // The cells are made during layout, so this has to come before one is asked for.
    window->layoutIfNeeded();
    auto cell = again->tableView()->cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "Amy");
    again->searchFriends("");
    EXPECT_FALSE(again->isSearch());
}

TEST_F(CVSocialFriendViewControllerTest, AnEmptyListIsFetchedWithTheIndicator)
{
    auto record = shareRecord("friends-1");
    const std::string uid = *CVSUserManager::shareInstance().uid();
    // The account is set up on both sides under the id b100: the server files the friends under it
    // and the client needs it for its request.
    server->addAccount(uid, "blipper", "b100", "老王");
    auto account = CVSocialAccountEntity::initWithPlatformName("blipper");
    account->usid = "b100";
    account->accessToken = "tok";
    CVSocialAccountManager::setSnsAccount(account);
    server->setFriends("blipper", "b100",
        { { "f1", { { "name", "孙权" }, { "link_name", "sunquan" }, { "pinyin", "sunquan" } } },
            { "f2", { { "name", "曹操" }, { "link_name", "caocao" }, { "pinyin", "caocao" } } } });

    // Does not go through open(), so that the indicator can be checked straight after the push,
    // while the reply is still awaited.
    auto screen = std::make_shared<CVSocialFriendViewController>(host);
    screen->setCvsDelegate(picked);
    navigation->pushViewController(screen, false);
    EXPECT_TRUE(screen->hudView()->isActivity());
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->hudView()->isActivity(); }));
    EXPECT_EQ(server->exchanges().back().action, 12);
    // The letters decide the order, not the ids: f2 comes before f1. No recent friends are stored,
    // so the recent group is missing.
    EXPECT_EQ(titles(*screen->sections()), (std::vector<std::string> { "C", "S" }));
    EXPECT_EQ(screen->tableView()->numberOfSections(), 2);
}

TEST_F(CVSocialFriendViewControllerTest, AfterATurnTheListFillsTheScreenUnderTheSearchBar)
{
    CVSUserManager::shareInstance().setFriendsDictionary({ { "1", person("1", "张三", "zhangsan") } }, "blipper");
    auto screen = open();
    // Reads the bounds anew on each call, so the same sums serve before and after the turn. A view
    // 320 wide, for example, needs a search bar of 304.
    auto expectLaidOut = [&](const char* when) {
        const ui::Rect box = screen->view()->bounds();
        EXPECT_EQ(screen->searchBar()->superview()->frame(), ui::Rect(0, -1, box.width(), 50)) << when;
        EXPECT_EQ(screen->tableView()->frame(), ui::Rect(0, 50, box.width(), box.height() - 45)) << when;
        EXPECT_EQ(screen->searchBar()->frame().width(), box.width() - 16) << when;
    };
    expectLaidOut("on appearing");

    // A phone's settings allow portrait only: the list stays where it is.
    const ui::Rect moved { 0, 0, 10, 10 };
    // An odd frame serves as a marker: a fresh layout would overwrite it, so finding it unchanged
    // proves that the refused turn laid nothing out.
    screen->tableView()->setFrame(moved);
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(screen->tableView()->frame(), moved);

    // Back to portrait first, so that the next landscape setting is again a change and is handled
    // under the new orientations.
    ui::Device::setOrientation(ui::DeviceOrientation::Portrait);
    CVSocialConfigInternal::shareInstance().socialInterfaceOrientations = 30;
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    // The interface turns against the device: a device turned to the left shows its content in the
    // right-hand landscape.
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    // Makes sure the view itself has turned; otherwise the layout check below would only repeat
    // the portrait one.
    EXPECT_GT(screen->view()->bounds().width(), screen->view()->bounds().height());
    expectLaidOut("after a turn");
}

}  // namespace
