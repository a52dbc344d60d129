/*
 * Builds the comment box in code, shows it and later reads what was typed. show hands the new
 * editor back through its reference argument, and the caller keeps it to pass to commentText on
 * submit.
 */
#include "community/vote/M2002CommentDialog.h"

#include "platform/foundation/Text.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TextView.h"

std::shared_ptr<ui::ModalAlertView> M2002CommentDialog::show(
    std::weak_ptr<ui::ModalAlertViewDelegate> delegate, ui::Rect titleFrame, std::shared_ptr<ui::TextView>& editor)
{
    auto content = std::make_shared<ui::View>(ui::Rect { 0, 0, 270, 240 });
    content->setBackgroundColor(cg::Color::clear());
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("m2002_dialogviewbg"));
    background->setFrame(content->bounds());
    // Later subviews are drawn above earlier ones, so the background goes in first and the editor
    // last.
    content->addSubview(background);
    auto title = std::make_shared<ui::ImageView>(ui::Image::named("m2002_releaseopinion"));
    title->setFrame(titleFrame);
    content->addSubview(title);
    // The editor's background is the pattern "m2002_editbg", drawn the
    // editor's size: the one tile fills it.
    const ui::Rect editorFrame { 20, 50, 230, 120 };
    auto editorBackground = std::make_shared<ui::ImageView>(ui::Image::named("m2002_editbg"));
    editorBackground->setFrame(editorFrame);
    content->addSubview(editorBackground);
    editor = std::make_shared<ui::TextView>(editorFrame);
    // Clear, so that the picture behind the editor stays visible.
    editor->setBackgroundColor(cg::Color::clear());
    content->addSubview(editor);

    auto alert = ui::ModalAlertView::make();
    alert->setContainerView(content);
    alert->setDelegate(std::move(delegate));
    alert->setUseMotionEffects(true);
    // The alert comes in as an argument; capturing the shared pointer would let the alert keep
    // itself alive through its own handler.
    alert->setOnButtonTouchUpInside([](ui::ModalAlertView& shown, int) { shown.close(); });
    alert->show();
    return alert;
}

std::string M2002CommentDialog::commentText(const std::shared_ptr<ui::TextView>& editor)
{
    // Text of nothing but spaces gives an empty string, as a null editor does; " a b " gives "a
    // b".
    return editor ? ns::trimWhitespaceAndNewlines(editor->text()) : std::string();
}
