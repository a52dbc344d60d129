#pragma once
// The quote detail screen of one instrument, opened from the quote lists
// with the market code and the row's quote. Until its charts and live ticks
// are built it shows the quote's name and code, and a back button.

#include "shell/AppViewController.h"

#include "platform/foundation/Value.h"

#include <string>

class MarketDetailView : public AppViewController {
public:
    MarketDetailView();

    void initDataWithKey(const std::string& excode, const ns::Value& codeDict);
    const std::string& excode() const { return m_excode; }
    const ns::Value& codeDict() const { return m_codeDict; }

    void loadView() override;
    void viewDidLoad() override;

private:
    void backAction();

    std::string m_excode;
    ns::Value m_codeDict;
};
