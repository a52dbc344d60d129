#pragma once
// Sharing stand-in: records every call. No hand-over is ever under way, so
// handleOpenURL answers false; a post completes with the code
// `postResponseCode` (success unless a test sets another).

#include "shell/SharingService.h"
#include "tests/support/standins/RecordedCalls.h"

class RecordingSharing : public SharingService {
public:
    void setAppKey(const std::string& appKey) override;
    void setMingleApp(const std::string& appId, const std::string& appSecret, const std::string& url) override;
    void openBlipperSSO(const std::string& redirectURL) override;
    void applicationDidBecomeActive() override;
    bool handleOpenURL(const std::string& url) override;
    void setShareContent(const std::string& text, const ui::Image* image) override;
    void setMingleMessage(int messageType, const std::string& title, const std::string& sessionURL,
        const std::string& timelineURL) override;
    void shareOnPlatform(const std::string& platformKey, ui::ViewController& presenter) override;
    void postSNS(const std::vector<std::string>& platformKeys, const std::string& content, const ui::Image* image,
        const std::string& urlResource, ui::ViewController& presenter, Completion completion) override;

    RecordedCalls calls { "sharing" };
    int postResponseCode { kResponseSuccess };
};
