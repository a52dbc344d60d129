#pragma once
// The data of one share content record: its bar (kept in the disk cache),
// the share and comment being sent, the last response, and its queue of
// server jobs, which go one at a time. Main thread only.

#include "social/CVSBarEntity.h"
#include "social/CVSCommentEntity.h"
#include "social/CVSSNSEntity.h"
#include "social/CVSocialImage.h"
#include "social/CVSocialJob.h"
#include "social/CVSocialJobParameters.h"
#include "social/CVSocialLocation.h"
#include "social/CVSocialResponseEntity.h"
#include "social/CVSocialUrlResource.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Told of every server response of the manager's jobs.
class CVSNetworkDelegate {
public:
    virtual ~CVSNetworkDelegate() = default;
    virtual void didFinishGetResponseInSDK(const CVSocialResponseEntity& response) = 0;
};

// What a caller of the data service hears of each response.
class CVSocialDataDelegate {
public:
    virtual ~CVSocialDataDelegate() = default;
    virtual void didFinishGetCVSocialDataResponse(const CVSocialResponseEntity& response) = 0;
};

class CVSDataManager : public CVSNetworkDelegate {
public:
    explicit CVSDataManager(std::string identifier);

    // The current manager ("CVSocialDefault" made current when none is).
    static CVSDataManager* currentDataManager();
    static CVSDataManager* getDataManager(const std::string& identifier);

    const std::string& identifier() const { return m_identifier; }
    std::optional<std::string> title;

    // The held bar, else the cached one, else a new empty one.
    std::shared_ptr<CVSBarEntity> barEntity();
    // Keeps it and writes it to the disk cache.
    void setBarEntity(std::shared_ptr<CVSBarEntity> bar);

    std::shared_ptr<CVSSNSEntity> snsEntity;
    std::shared_ptr<CVSCommentEntity> currentComment;
    CVSocialResponseEntity responseEntity;
    // The job at the front is the one in flight.
    std::deque<std::shared_ptr<CVSocialJob>> actionArray;
    // Not owned.
    CVSNetworkDelegate* netWorkDelegate { nullptr };
    CVSocialDataDelegate* socialDelegate { nullptr };
    CVSocialCompletion completion;

    // Makes the job and sends it, or queues it behind the one in flight.
    // False when no job could be made (no app key).
    bool doActionWithType(std::int32_t action, CVSocialJobParameters parameters);

    void requestBarInfo(CVSocialCompletion completion);
    void requestCommentList(std::int64_t lastCommentTime, CVSocialCompletion completion);
    void addOrMinusLike(CVSocialCompletion completion);
    void requestAddlikeOrDislike(int like, CVSocialCompletion completion);
    void requestAddComment(CVSocialCompletion completion);
    void requestShareToMultiSNS(std::vector<std::string> names, CVSocialCompletion completion);
    void postAppInfo(CVJsonValue appInfo, CVSocialCompletion completion);
    bool postOpAnalyticsWithDictionary(CVJsonValue counts, CVSocialCompletion completion);

    void setSnsEntity(std::int32_t type, std::optional<std::string> text, CVSocialImage image,
        std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> resource);
    void postSNSWithTypes(std::vector<std::string> names, std::optional<std::string> text, CVSocialImage image,
        std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> resource,
        CVSocialCompletion completion, std::optional<std::string> source);
    void postCommentWithContent(
        std::string text, std::optional<CVSocialLocation> location, CVSocialCompletion completion);
    void postCommentWithContent(std::string text, std::optional<CVSocialLocation> location,
        std::map<std::string, std::string> shareToSNSWithUsid, CVSocialCompletion completion);
    void postCommentForDeveloperWithContent(std::string text, CVSocialCompletion completion);
    // Shared to the server platforms only ("blipper", "tencent", "renren",
    // "douban", "qzone"); any other name stops the request (logged).
    bool postCommentWithContent(std::string text, CVSocialImage image, std::optional<std::string> templateText,
        std::optional<CVSocialLocation> location, std::map<std::string, std::string> shareToSNSWithUsid,
        CVSocialCompletion completion);

    void didFinishGetResponseInSDK(const CVSocialResponseEntity& response) override;

    // The record identifier as the bar request sends it: un-escaped, then
    // reserved and non-ASCII characters percent-escaped as UTF-8.
    static std::string escapedDescriptor(std::string_view identifier);

private:
    // A bar request first when the bar has no entity key yet.
    void requestSocialEntityKey();

    std::string m_identifier;
    std::shared_ptr<CVSBarEntity> m_barEntity;
};
