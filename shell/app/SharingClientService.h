#pragma once
// The sharing client behind the app's sharing service: the share panel's
// choices go through the platform table and the data service to the
// sharing service and the platform handlers.

#include "shell/SharingService.h"

class SharingClientService final : public SharingService {
public:
    // Registers the platform handlers of the program with the client.
    SharingClientService();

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
};
