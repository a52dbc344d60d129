#pragma once
// The public face of the sharing service's operations for one share
// content record: share to one or several platforms, comment, like, the
// comment list and the bar, accounts, binding, a platform user's profile
// and friends, follow. Each hands its work to the record's data manager or
// the user manager and counts the operation; the result comes back as a
// CVSocialResponseEntity. Every share call completes exactly once.
// Main thread only.

#include "social/CVSDataManager.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialData.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialLocation.h"
#include "social/CVSocialResponseEntity.h"
#include "social/CVSocialUIDelegate.h"
#include "social/CVSocialUrlResource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}
class CVSocialDataService : public CVSocialUIDelegate, public std::enable_shared_from_this<CVSocialDataService> {
public:
    // The content of a share given as a dictionary.
    struct ShareContent {
        std::optional<std::string> content;
        CVSocialImage image;
        std::shared_ptr<CVSocialUrlResource> urlResource;
        std::optional<CVSocialLocation> location;
        CVSocialCompletion completion;
        std::optional<std::string> sourceOpType;
    };
    // A share of the edit screen or the icon sheet: one platform.
    struct SnsPost {
        std::string snsType;
        ShareContent content;
        std::shared_ptr<ui::ViewController> controller;
    };

    static constexpr const char* kUpdateSocialBarNotification = "UpdateSocialBar";

    // Over CVSocialData::defaultData().
    static std::shared_ptr<CVSocialDataService> defaultDataService();
    // Tests: the next use makes a new one.
    static void resetDefaultDataService();
    static std::shared_ptr<CVSocialDataService> createWithCVSocialData(CVSocialData& data);
    explicit CVSocialDataService(CVSocialData& data);

    // A copy of the record: its content lives with its identifier's manager.
    CVSocialData& socialData() { return m_socialData; }

    // The data delegate of the record's data manager.
    CVSocialDataDelegate* socialDataDelegate() const;
    void setCVSocialDelegate(CVSocialDataDelegate* delegate);
    const CVSUserManager::AccountDictionary& getCVSocialAccount() const;

    // ---- Operations (each counted) ------------------------------------------
    void requestSocialDataWithCompletion(CVSocialCompletion completion);
    void requestSocialDataWithCompletionInternal(CVSocialCompletion completion);
    void postAddLikeOrCancelWithCompletion(CVSocialCompletion completion);
    void postCommentWithContent(std::string text, CVSocialCompletion completion);
    void postCommentWithContent(std::string text, CVSocialImage image, std::optional<std::string> templateText,
        std::optional<CVSocialLocation> location, std::map<std::string, std::string> shareToSNSWithUsid,
        CVSocialCompletion completion);
    void requestCommentList(std::int64_t lastCommentTime, CVSocialCompletion completion);
    void requestSocialAccountWithCompletion(CVSocialCompletion completion);
    void requestSocialAccountWithCompletionInternal(CVSocialCompletion completion);
    void requestUnOauthWithType(const std::string& platformName, CVSocialCompletion completion);
    void requestBindToSnsWithType(const std::string& platformName, CVSocialCompletion completion);
    void requestUnBindToSnsWithCompletion(CVSocialCompletion completion);
    void requestSnsInformation(const std::string& platformName, CVSocialCompletion completion);
    void requestSnsFriends(const std::string& platformName, CVSocialCompletion completion);
    void requestSnsFriendsInternal(const std::string& platformName, CVSocialCompletion completion);
    void requestAddFollow(
        const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion);
    void requestAddFollowInternal(
        const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion);
    // Not counted.
    void requestIsTokenValid(const std::vector<std::string>& platformNames, CVSocialCompletion completion);

    // ---- Shares --------------------------------------------------------------
    // To the server (a multi-share), or for "facebook"/"twitter" alone to
    // their optional handlers.
    void postSNSWithTypes(const std::vector<std::string>& platformNames, std::optional<std::string> text,
        CVSocialImage image, std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> urlResource,
        CVSocialCompletion completion);
    // The application's share: a platform the server cannot post to goes
    // through its handler (the record lends it the content meanwhile); a
    // server platform without an account logs in first.
    void postSNSWithTypes(const std::vector<std::string>& platformNames, std::optional<std::string> text,
        CVSocialImage image, std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> urlResource,
        std::shared_ptr<ui::ViewController> presentedController, CVSocialCompletion completion);
    void postSNSWithTypesInternal(const std::vector<std::string>& platformNames, std::optional<std::string> text,
        CVSocialImage image, std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> urlResource,
        CVSocialCompletion completion, std::optional<std::string> sourceOpType);
    void postSNSWithTypesInternal(const std::vector<std::string>& platformNames, ShareContent content);
    // The share of the edit screen, with the result toasts.
    void postSnsWithDictionary(SnsPost post);

    // Cancels the record's queued jobs.
    void cancelAllRequestInQueueInternal();
    // The service posts to the platform itself (types 11 to 14).
    static bool canDirectShare(int shareToType);

    // The kept completion of a handler share hears the response, once.
    void didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response) override;

private:
    // The toast for the outcome of an edit-screen share.
    void showShareResult(const CVSocialResponseEntity& response, const std::string& platformName);
    void shareThroughHandler(const std::string& platformName, std::optional<std::string> text, CVSocialImage image,
        std::shared_ptr<CVSocialUrlResource> urlResource, std::shared_ptr<ui::ViewController> presentedController,
        CVSocialCompletion completion);
    CVSDataManager& dataManager() const;

    CVSocialData m_socialData;
    CVSocialCompletion m_completion;
};
