#pragma once
// The comment dialog of the dollar-index vote and its results page: a
// 270 x 240 box with its background, a title picture and a text editor,
// shown in a ModalAlertView whose delegate is the screen (submit is button
// 0, cancel button 1).

#include "ui/ModalAlertView.h"

#include <memory>
#include <string>

namespace ui {
class TextView;
}

class M2002CommentDialog {
public:
    // The title picture's place differs between the two screens.
    static std::shared_ptr<ui::ModalAlertView> show(std::weak_ptr<ui::ModalAlertViewDelegate> delegate,
        ui::Rect titleFrame, std::shared_ptr<ui::TextView>& editor);
    // What is sent: the text without white space and line ends at either
    // end; the inner spaces stay.
    static std::string commentText(const std::shared_ptr<ui::TextView>& editor);
};
