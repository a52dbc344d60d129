#pragma once
// The price-warning editor of one instrument: three one-shot conditions
// (price rises to, falls to, daily change rate reaches), saved into the
// stored warnings that the checker evaluates; a delete-all clears the
// warnings of every instrument.

#include "platform/uikit/AlertView.h"
#include "platform/uikit/TextField.h"
#include "shell/AppViewController.h"

#include <map>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}

class M1004PriceWarning : public AppViewController,
                          public ui::TextFieldDelegate,
                          public ui::AlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "M1004PriceWarning";
    static constexpr int kDeleteAllAlertTag = 1;
    static constexpr double kKeyboardShift = -35.0;

    M1004PriceWarning();

    void setPriceName(const std::string& name, const std::string& exCode, const std::string& code,
                      const std::string& last, const std::string& upDown, const std::string& upDownRate);
    void viewDidLoad() override;

    void selectButClick(ui::Button& button);
    void okButAction();
    void deleteButAction();
    void backButClick();

    // ---- Text fields, alerts, touches
    bool shouldChangeCharacters(ui::TextField& field, ui::TextRange range, const std::string& replacement) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

    int decimal() const { return m_decimal; }
    int productLocation() const { return m_productLocation; }

private:
    std::shared_ptr<M1004PriceWarning> self();
    void initselectBut();
    void alertShow(const std::string& message);
    static void setChecked(ui::Button& button, bool on);
    // The checker fired the condition, armed with `threshold` when the screen
    // opened, since then: saving it unchanged would arm it again.
    bool firedSinceOpened(const char* statusKey, const std::string& threshold) const;

    std::string m_nameStr, m_exCode, m_codeStr, m_lastStr, m_updownStr, m_updownRateStr;
    int m_productLocation { -1 };
    int m_decimal { 0 };
    std::map<std::string, std::string> m_armedAtOpen;  // status key -> threshold

    std::shared_ptr<ui::Label> m_nameLabel, m_lastLabel, m_upDownLabe, m_upDownRateLabel;
    std::shared_ptr<ui::TextField> m_upToDatatextFild, m_downToTextfield, m_upDownRateTextfield;
    std::shared_ptr<ui::Button> m_upToButton, m_downToButton, m_upDownRateButton, m_okBut;
};
