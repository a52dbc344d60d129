#pragma once
// The "我" tab. Its header shows whether the user is logged in to the
// product site ("MYFLAGTAG" is "YES") with the stored name and avatar, or
// the register and login buttons; its rows lead to the push settings, the
// support hotline, a feedback mail and, when logged in, the password
// change. A second list leads to the community account page (or the login),
// the live-flash and notification settings and the tools menu, a third to
// the community games (the K-line game, the dollar-index vote and the
// binary option; a guest is asked to log in first). The logout
// button ends the whole session, as the account page's does (one login
// made it), so 账号 then opens the login. Eleven taps on a hidden button
// show the build information. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}

class QVSocialView : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVSocialView_iPhone";
    static constexpr const char* kUserNameKey = "MYUSERNAME";
    static constexpr const char* kPictureKey = "MYPICTURE";
    static constexpr int kBuildInfoTaps = 11;

    QVSocialView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void zhuceBtn();
    void dengluBtn();
    void quitPro();
    void ButAction();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfSections(ui::TableView&) override { return 4; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    // A gap sets the second and third lists apart.
    std::optional<double> heightForHeader(ui::TableView&, int section) override
    {
        return section >= 2 ? std::optional<double>(12) : std::nullopt;
    }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const ns::Value& rows() const { return m_sectionArray1; }
    const ns::Value& settingRows() const { return m_sectionArray2; }
    const ns::Value& gameRows() const { return m_sectionArray3; }
    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }

private:
    void refreshHeader();
    void requestActivityList();
    void didSelectSettingRow(int row);
    void didSelectGameRow(int row);
    const ns::Value* rowsOfSection(int section) const;

    ns::Value m_sectionArray1 = ns::Value::array();
    ns::Value m_sectionArray2 = ns::Value::array();
    ns::Value m_sectionArray3 = ns::Value::array();
    int m_papa { 0 };
    std::shared_ptr<ui::View> m_myTopHead;
    std::shared_ptr<ui::ImageView> m_headLogo;
    std::shared_ptr<ui::Label> m_nameRef;
    std::shared_ptr<ui::Button> m_zhuceRef;
    std::shared_ptr<ui::Button> m_dengluRef;
    std::shared_ptr<ui::View> m_myFootView;
    std::shared_ptr<ui::Button> m_quitLogin;
    std::shared_ptr<ui::TableView> m_listTableView;
};
