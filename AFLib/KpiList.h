#pragma once
// The indicator chooser: a table of the eight indicators in type order; the
// chosen row goes to the delegate as the indicator type.

#include "AFLib/KpiListDelegate.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class KpiList : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    KpiList();

    // The screen is a table filling its view.
    void loadView() override;
    void viewDidLoad() override;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }
    std::shared_ptr<KpiListDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<KpiListDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::vector<std::string> m_kipTypeArray;
    std::shared_ptr<ui::TableView> m_listTableView;
    std::weak_ptr<KpiListDelegate> m_delegate;
};
