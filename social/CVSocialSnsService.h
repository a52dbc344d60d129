#pragma once
// The sharing client's entry for the application: hands a URL with which
// another application came back to the handler waiting for it, and shows
// the ready-made share screens (share list, icon sheet) in one call.
// Main thread only.

#include "social/CVSocialControllerService.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialUIDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

class CVSocialSnsService : public CVSocialUIDelegate {
public:
    static CVSocialSnsService& sharedInstance();

    // True when a waiting hand-over took the URL.
    static bool handleOpenURL(const std::string& url);
    static void applicationDidBecomeActive();

    // Share list / icon sheet over the presenting screen; names none: the
    // configured platforms.
    static void presentSnsController(std::shared_ptr<ui::ViewController> presenter,
        const std::optional<std::string>& appKey, std::optional<std::string> shareText, CVSocialImage shareImage,
        const std::optional<std::vector<std::string>>& shareToSnsNames, std::weak_ptr<CVSocialUIDelegate> delegate);
    static void presentSnsIconSheetView(std::shared_ptr<ui::ViewController> presenter,
        const std::optional<std::string>& appKey, std::optional<std::string> shareText, CVSocialImage shareImage,
        const std::optional<std::vector<std::string>>& shareToSnsNames, std::weak_ptr<CVSocialUIDelegate> delegate);

    std::shared_ptr<CVSocialControllerService> socialControllerService() const { return m_socialControllerService; }
    void setSocialControllerService(std::shared_ptr<CVSocialControllerService> service)
    {
        m_socialControllerService = std::move(service);
    }

private:
    void setUpShare(std::shared_ptr<ui::ViewController> presenter, const std::optional<std::string>& appKey,
        std::optional<std::string> shareText, CVSocialImage shareImage, std::weak_ptr<CVSocialUIDelegate> delegate);

    std::shared_ptr<CVSocialControllerService> m_socialControllerService;
    std::weak_ptr<ui::ViewController> m_presentingController;
};
