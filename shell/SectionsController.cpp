/*
 * Fills a table with the sound names of a property list and stores the one the user confirms.
 * viewDidLoad reads the list and sorts its keys; from then on m_keys ties the parts together,
 * since a row number picks a key and the key picks the value in m_names. Tapping a row plays its
 * sound, while ok asks first and writes to the user defaults only from the alert's answer, then
 * leaves through back.
 */
#include "shell/SectionsController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/SystemSound.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TableViewCell.h"
#include "shell/AlertHandler.h"

#include <algorithm>

namespace {

constexpr const char* kCellIdentifier = "SectionsTableIdentifier";

}  // namespace

SectionsController::SectionsController()
    : ui::ViewController("SectionsController")
{
    bindOutlet("tableView", m_tableView);
    bindAction("ok:", std::function<void()>([this] { ok(); }));
    bindAction("back:", std::function<void()>([this] { back(); }));
}

std::string SectionsController::displayName(const ns::Value& value)
{
    // A value that is not a string counts as empty text. For "a.caf Bell Tone" the first space is
    // at 5, the second word starts at 6 and the next space is at 10, so four characters from 6
    // give "Bell".
    std::string text = value.is_string() ? value.get<std::string>() : std::string();
    std::size_t space = text.find(' ');
    if (space == std::string::npos)
        return text;
    // Skips a run of several spaces between the words. Text with nothing but spaces after the
    // first word, such as "a.caf ", gives "a.caf" without them.
    std::size_t start = text.find_first_not_of(' ', space);
    if (start == std::string::npos)
        return text.substr(0, space);
    std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void SectionsController::viewDidLoad()
{
    ns::requireMainThread();
    ui::ViewController::viewDidLoad();
    if (auto data = ns::Bundle::main().contentsOfResource("sound", "plist")) {
        auto list = ns::PropertyList::propertyListWithData(*data);
        if (list && list->is_object())
            m_names = *list;
        else
            ns::log("SectionsController: the sound list cannot be read");
    }
    m_keys.clear();
    for (const auto& [key, value] : m_names.items())
        m_keys.push_back(key);
    // The keys are compared as text, so "10" comes before "9".
    std::sort(m_keys.begin(), m_keys.end());
    if (!m_tableView)
        return;
    m_tableView->setTableFooterView(std::make_shared<ui::View>());
    // shared_from_this needs a shared_ptr that already owns the controller, so this cannot move
    // into the constructor.
    auto self = std::static_pointer_cast<SectionsController>(shared_from_this());
    m_tableView->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    m_tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

std::string SectionsController::nameAt(int row) const
{
    return row >= 0 && row < int(m_keys.size()) ? displayName(m_names[m_keys[std::size_t(row)]]) : std::string();
}

std::shared_ptr<ui::TableViewCell> SectionsController::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, kCellIdentifier);
    cell->textLabel()->setText(nameAt(indexPath.row));
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    return cell;
}

void SectionsController::didSelectRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    ns::requireMainThread();
    // The key itself is the sound id in text form, so it is turned into a number before playing.
    if (indexPath.row >= 0 && indexPath.row < int(m_keys.size()))
        svc::SystemSound::play(unsigned(ns::intValue(m_keys[std::size_t(indexPath.row)])));
}

int SectionsController::chosenRow() const
{
    if (m_keys.empty())
        return -1;
    auto selected = m_tableView ? m_tableView->indexPathForSelectedRow() : std::nullopt;
    // A selection beyond the end of the keys falls back to row 0, just as no selection does.
    return selected && selected->row < int(m_keys.size()) ? selected->row : 0;
}

void SectionsController::ok()
{
    ns::requireMainThread();
    if (chosenRow() < 0)
        return;
    // The alert's callback holds the screen weakly, so a waiting alert does not keep it alive, and
    // an answer after it is gone does nothing.
    std::weak_ptr<SectionsController> weak = std::static_pointer_cast<SectionsController>(shared_from_this());
    AlertHandler::show("", "要把\"" + nameAt(chosenRow()) + "\"作为快讯直播铃声吗", "取消", { "确定" }, [weak](int button) {
        auto self = weak.lock();
        if (!self || button != 1)
            return;
        // The row is looked up once more when the answer arrives. Name and id are then both taken
        // from this one row, so the stored pair matches.
        int row = self->chosenRow();
        if (row < 0)
            return;
        auto& defaults = ns::UserDefaults::standard();
        defaults.setObject(self->nameAt(row), kSoundNameKey);
        defaults.setObject(self->m_keys[std::size_t(row)], kSoundKey);
        defaults.synchronize();
        self->back();
    });
}

void SectionsController::back()
{
    ns::requireMainThread();
    if (auto nav = navigationController())
        nav->popViewController(true);
}
