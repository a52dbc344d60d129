#pragma once
// The platform table: every share platform by name and by type number.
// Built on first use: the five platforms the service posts to itself
// (types 10 to 14) with their common share and login actions, then the
// e-mail, SMS and system share-sheet platforms of their handlers when these
// are registered. Handlers add more through CVSocialConfig. Main thread only.

#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialSnsPlatform.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVSocialToast;

class CVSocialSnsPlatformManager {
public:
    using PlatformDictionary = std::map<std::string, std::shared_ptr<CVSocialSnsPlatform>, std::less<>>;

    static CVSocialSnsPlatformManager& sharedInstance();
    // Tests: the next use builds the table again (with the configuration).
    static void resetSharedInstance();

    // ---- Lookups (unknown names, types and indexes are logged) -----------
    static std::shared_ptr<CVSocialSnsPlatform> getSocialPlatformWithName(std::string_view platformName);
    // "" when no descriptor has the type.
    static std::string getSnsPlatformString(int shareToType);
    // 0 for an unknown name.
    static int getSnsPlatformType(std::string_view platformName);
    // The same without the log line.
    static int getSnsPlatformTypeInternal(std::string_view platformName);
    // The server platform at that place of socialSnsArray; "" when none.
    static std::string getSnsPlatformStringFromIndex(std::size_t index);

    std::shared_ptr<CVSocialSnsPlatform> getSnsPlatformWithType(int shareToType) const;
    std::shared_ptr<CVSocialSnsPlatform> getSnsPlatformWithIndex(std::size_t index) const;
    // "loginAccount" is looked up without a log line.
    std::shared_ptr<CVSocialSnsPlatform> getSnsPlatformWithName(std::string_view platformName) const;

    const PlatformDictionary& allSnsPlatformDictionary() const { return m_allSnsPlatformDictionary; }
    // The five platforms the service posts to itself.
    const PlatformDictionary& socialSnsPlatformDictionary() const { return m_socialSnsPlatformDictionary; }
    // Puts a descriptor in the table (CVSocialConfig::addSocialSnsPlatform).
    void addSnsPlatform(std::shared_ptr<CVSocialSnsPlatform> platform);
    // The highest type number in the table.
    int highestShareToType() const;

    // The configured names, as configured (entries may be groups).
    const CVSocialPlatformNames& allSnsArray() const;
    // ... flattened one level.
    std::vector<std::string> allSnsValuesArray() const;
    // ... only the server platforms.
    std::vector<std::string> socialSnsArray() const;

    // The waiting toast while accounts are requested.
    void addMaskView();
    void removeMaskView();

    CVSocialSnsPlatformManager();
    ~CVSocialSnsPlatformManager();

private:
    void addServerPlatforms();
    void addHandlerPlatforms();
    static void attachCommonActions(CVSocialSnsPlatform& platform);
    static void attachLoginAction(CVSocialSnsPlatform& platform);

    PlatformDictionary m_allSnsPlatformDictionary;
    PlatformDictionary m_socialSnsPlatformDictionary;
    std::shared_ptr<CVSocialToast> m_maskToast;
};
