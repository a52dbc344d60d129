#pragma once
// The fired price warnings, newest first, as stored when the screen loaded;
// the table's swipe to the left on a row shows its "删除" button, which
// deletes the row. A delete removes that one message from the stored list,
// so messages the checker added meanwhile stay.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class M1004Message : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "M1004Message";
    static constexpr double kRowHeight = 85.0;
    static constexpr double kShorterTable = 88.0;

    M1004Message();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void backButClick();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override;
    bool canEditRow(ui::TableView&, const ui::IndexPath&) override { return true; }
    ui::TableViewCellEditingStyle editingStyleForRow(ui::TableView&, const ui::IndexPath&) override
    {
        return ui::TableViewCellEditingStyle::Delete;
    }
    void commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, const ui::IndexPath&) override;
    std::string titleForDeleteConfirmationButton(ui::TableView&, const ui::IndexPath&) override { return "删除"; }

    const ns::Value& messageArray() const { return m_messageArray; }
    const std::shared_ptr<ui::TableView>& messageTableView() const { return m_messageTableView; }

private:
    ns::Value m_messageArray = ns::Value::array();
    std::shared_ptr<ui::TableView> m_messageTableView;
};
