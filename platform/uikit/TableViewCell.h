#pragma once
// A table row's view. Its content goes in the content view; the standard
// styles lay out an image, a text label and a detail label there:
//   Default   image, text;
//   Subtitle  image, text over a smaller grey detail;
//   Value1    text on the left, detail right-aligned on the right.
// An accessory (disclosure chevron, checkmark) sits at the right edge. The
// selection style colours the cell while it is highlighted or selected.
//
// While its table edits, the cell draws its editing control (a red minus
// to delete, a green plus to insert) in a margin at the left edge, the
// reorder handle (three grey bars) at the right edge when its row can be
// moved, and the table can show the red delete button over its right edge.

#include "platform/uikit/View.h"

#include <string>

namespace ui {

class Button;
class ImageView;
class Label;

enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    enum class Style { Default, Subtitle, Value1 };
    enum class AccessoryType { None, DisclosureIndicator, Checkmark };
    enum class SelectionStyle { None, Blue, Gray };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});

    Style style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    const std::shared_ptr<Label>& textLabel() const { return m_textLabel; }
    // None in the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return m_detailTextLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    // The control drawn while editing (set by the table).
    TableViewCellEditingStyle editingStyle() const { return m_editingStyle; }
    void setEditingStyle(TableViewCellEditingStyle style);
    // Where a tap works the editing control, in the cell's bounds; empty
    // when none shows.
    Rect editingControlRect() const;
    // The reorder handle shows while editing (set by the table for rows
    // that can be moved); where a finger grabs it, empty when none shows.
    bool showsReorderControl() const { return m_showsReorderControl; }
    void setShowsReorderControl(bool shows);
    Rect reorderControlRect() const;

    // The delete button over the right edge, titled by the table's
    // delegate; the table gives it its action.
    bool showingDeleteConfirmation() const { return m_deleteButton != nullptr; }
    const std::shared_ptr<Button>& deleteConfirmationButton() const { return m_deleteButton; }
    void showDeleteConfirmation(const std::string& title);
    void hideDeleteConfirmation();

    // Before the table hands the cell out again.
    virtual void prepareForReuse() {}

    // The line the table draws under the cell (set by the table).
    void setSeparator(const Color& color, double leftInset);

    void layoutSubviews() override;
    void drawRect(cg::Context& context, const Rect& rect) override;

private:
    void updateSelectionLook();
    void placeDeleteButton();
    void drawEditingControl(cg::Context& context);
    void drawReorderControl(cg::Context& context);

    Style m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_selectedBackgroundView;
    std::shared_ptr<Button> m_deleteButton;
    AccessoryType m_accessoryType { AccessoryType::None };
    SelectionStyle m_selectionStyle { SelectionStyle::Blue };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_editing { false };
    bool m_showsReorderControl { false };
    TableViewCellEditingStyle m_editingStyle { TableViewCellEditingStyle::None };
    Color m_separatorColor { Color::clear() };
    double m_separatorInset { 15 };
};

}  // namespace ui
