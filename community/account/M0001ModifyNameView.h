#pragma once
// Changes the community user's name through the service and, on success,
// in the stored record (every other entry kept). Needs a logged-in record:
// without one it says so and sends nothing. Presented modally.

#include "community/account/AccountFormScreen.h"

class M0001ModifyNameView : public AccountFormScreen {
public:
    static constexpr const char* kPath = "/society/user/modify_name.php";

    explicit M0001ModifyNameView(std::string layoutName = "M0001ModifyNameView");

    void viewWillAppear(bool animated) override;
    void viewDidLoad() override;
    void modifyAction();

    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void modifyUserName(const std::string& name);

    std::shared_ptr<ui::TextField> m_nameTF;
};
