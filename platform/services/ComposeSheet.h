#pragma once
// The system's compose sheet for posting to a social service with the
// accounts set up in the device's settings. There are no such services
// here: whether the sheet exists at all, and which services have an
// account, are settings of this object (tests and the simulator change
// them). Presenting records the post and, in a window, shows it on our own
// screen (ComposeSheetViewController) over the topmost screen; finish()
// stands for the user posting or cancelling. Main thread only.

#include "platform/graphics/Image.h"
#include "platform/services/SystemSheet.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace svc {

class ComposeSheet {
public:
    // The system's numbering.
    enum class Result { Cancelled = 0, Done = 1 };
    struct Post {
        std::string serviceType;
        std::string initialText;
        std::vector<cg::Image> images;
    };
    using Completion = SystemSheet<Post, Result>::Completion;

    static constexpr const char* kFacebook = "com.apple.social.facebook";
    static constexpr const char* kTwitter = "com.apple.social.twitter";

    static ComposeSheet& shared();
    // Tests: the sheet exists, no service has an account, nothing shown.
    static void resetShared();

    // Whether the system has the sheet at all.
    bool isPresent() const { return m_present; }
    void setPresent(bool present) { m_present = present; }
    bool isAvailableForServiceType(const std::string& serviceType) const { return m_accounts.contains(serviceType); }
    void setAccount(const std::string& serviceType, bool available);

    void present(Post post, Completion completion);
    const std::optional<Post>& presented() const { return m_sheet.content(); }
    std::shared_ptr<ui::ViewController> screen() const { return m_sheet.screen(); }
    void finish(Result result) { m_sheet.finish(result); }

private:
    bool m_present { true };
    std::set<std::string> m_accounts;
    SystemSheet<Post, Result> m_sheet;
};

}  // namespace svc
