#pragma once
// What is shared: one record per piece of content, named by an identifier.
// The record holds only its identifier and title; its text, pictures, link
// and per-platform content live on the bar of its data manager, so records
// with one identifier share content and counters. The application uses the
// shared record "CVSocialDefault". Main thread only.

#include "social/CVSBarEntity.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialAppInfoReceiver.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialUrlResource.h"

#include <memory>
#include <optional>
#include <string>

class CVSDataManager;

class CVSocialData {
public:
    static constexpr const char* kDefaultIdentifier = "CVSocialDefault";

    static CVSocialData& defaultData();

    // Registers the identifier's data manager (making it current) and asks
    // the service for the bar unless its key and the user id are known.
    explicit CVSocialData(std::string identifier, std::optional<std::string> title = std::nullopt);

    // Keeps the key (also for the envelope), hands it to the receiver and
    // asks the service for the platforms' application information.
    static void setAppKey(std::string appKey);
    static std::string appKey();
    // Null removes it.
    static void setAppInfoReceiver(std::shared_ptr<CVSocialAppInfoReceiver> receiver);
    void setSdkType(std::string type, std::string version);
    // The SDK log, with the prefix "CVSocial: ".
    static void openLog(bool open);

    const std::string& identifier() const { return m_identifier; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);

    // Asks for the bar when it has no entity key yet.
    void refresh();
    // 0 likes, 1 shares, 2 comments; 0 for anything else.
    int getNumber(int which);

    std::optional<std::string> shareText();
    void setShareText(std::optional<std::string> text);
    CVSocialImage shareImage();
    void setShareImage(CVSocialImage image);
    std::shared_ptr<CVSocialUrlResource> urlResource();
    // None does nothing; a resource without a URL is refused (logged).
    void setUrlResource(std::shared_ptr<CVSocialUrlResource> resource);
    std::optional<std::string> commentText();
    void setCommentText(std::optional<std::string> text);
    CVSocialImage commentImage();
    void setCommentImage(CVSocialImage image);
    std::shared_ptr<CVSocialExtConfig> extConfig();
    void setExtConfig(std::shared_ptr<CVSocialExtConfig> config);
    bool isLike();
    // The service's key of this content.
    std::optional<std::string> hashIdentifier();
    const CVSUserManager::AccountDictionary& socialAccount();

    std::shared_ptr<CVSBarEntity> barEntity();

private:
    CVSDataManager& manager();

    std::string m_identifier;
    std::optional<std::string> m_title;
};
