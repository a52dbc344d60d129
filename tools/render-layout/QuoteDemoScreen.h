#pragma once
// A quote list screen with made-up prices, built from the layout file
// "QuoteDemo_iPhone": it shows how a screen binds its layout and fills a
// table.

#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class SegmentedControl;
}

class QuoteDemoScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    QuoteDemoScreen();

    void viewDidLoad() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    struct Quote {
        std::string name;
        double last;
        double previousClose;
    };

    std::vector<Quote> m_quotes;
    std::shared_ptr<ui::Label> m_marketName;
    std::shared_ptr<ui::SegmentedControl> m_period;
    std::shared_ptr<ui::TableView> m_table;
    std::shared_ptr<ui::Button> m_refresh;
    std::shared_ptr<ui::Button> m_watch;
};
