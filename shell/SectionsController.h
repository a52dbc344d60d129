#pragma once
// The chooser of the live-flash alert sound: the sounds of the resource
// "sound.plist" (sound id text -> "<file> <display name>") in the order of
// their ids as text. A tap plays the sound; "确定" asks, then stores the
// display name under "MUSIC_NAME" and the id under "MUSIC_KEY" and closes.
// Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class SectionsController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kSoundKey = "MUSIC_KEY";
    static constexpr const char* kSoundNameKey = "MUSIC_NAME";

    SectionsController();

    void viewDidLoad() override;
    void ok();
    void back();

    // The display name of a sound list value: its second word; the whole
    // value when it has none.
    static std::string displayName(const ns::Value& value);

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView&, int) override { return int(m_keys.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::vector<std::string>& keys() const { return m_keys; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }

private:
    // The selected row, or the first one; -1 when the list is empty.
    int chosenRow() const;
    std::string nameAt(int row) const;

    ns::Value m_names = ns::Value::object();
    std::vector<std::string> m_keys;
    std::shared_ptr<ui::TableView> m_tableView;
};
