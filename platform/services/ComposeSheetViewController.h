#pragma once
// The screen of the compose-sheet stand-in: the service's name, the text
// and the first picture of the post, a cancel and a post button, which
// answer the sheet as the user's choice.

#include "platform/services/ComposeSheet.h"
#include "platform/uikit/ViewController.h"

namespace svc {

class ComposeSheetViewController : public ui::ViewController {
public:
    explicit ComposeSheetViewController(ComposeSheet::Post post);

protected:
    void loadView() override;

private:
    ComposeSheet::Post m_post;
};

}  // namespace svc
