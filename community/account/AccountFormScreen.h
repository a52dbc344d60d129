#pragma once
// What the login, registration, recovery and profile-edit screens share:
// the base screen on the grey form background RGB (239, 239, 244), the text
// fields' delegate (the screen itself), the "提示" alert of the product-site
// refusals, and leaving the screen (dismissed when presented, else popped).

#include "platform/uikit/TextField.h"
#include "platform/uikit/TouchOutsideEndsEditing.h"
#include "shell/AppViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SmsCooldownDisplay;
namespace ui {
class Button;
}

// A touch on the background closes the keyboard.
class AccountFormScreen : public AppViewController, public ui::TextFieldDelegate, public ui::TouchOutsideEndsEditing {
public:
    explicit AccountFormScreen(std::string layoutName);

    void viewDidLoad() override;

    // "提示" with the message and one button "确定".
    static void alertNotice(const std::string& message);

    std::weak_ptr<ui::ViewController> weakSelf() { return sharedSelf(); }
    // Ends editing, then dismisses the screen when it was presented, else pops it.
    void leave();

protected:
    // Makes this screen the delegate of the field.
    void takeField(const std::shared_ptr<ui::TextField>& field);
    // The fields' boxes (their superviews) take the frame image
    // "enter_frame.png" stretched to their size, in place of their own
    // colour and border.
    static void frameFields(const std::vector<std::shared_ptr<ui::TextField>>& fields);
    // A button's face: the image stretched to its size (16-point caps).
    static void faceButton(const std::shared_ptr<ui::Button>& button, const char* imageName);
    // Ends editing of every field.
    void endEditing();
    // Asks the community service at `path` for an SMS code to the mobile,
    // under the spinner with the code button off; a sent code starts the
    // shared cooldown, and the reply's message is shown.
    void communityCodeRequest(const std::string& path, const std::string& mobile,
        const std::shared_ptr<ui::Button>& codeBut, SmsCooldownDisplay& cooldown);
    // Sends a change of one field of the logged-in user's record ("name",
    // "password") to the service at `path`; on success the stored record
    // takes the new value, even when the screen has gone meanwhile. `done`
    // runs only while the screen lives, after the spinner stopped, and not
    // when the failure alert was already shown.
    void postUserRecordChange(const std::string& path, const std::string& field, const std::string& value,
        std::function<void(bool succeeded, const std::string& message)> done);
};
