#pragma once
// Counts how often each sharing operation is used, by platform, in the user
// defaults, and posts the counts to the sharing service after every sixth
// counted operation. A batch leaves the counts only once the service has
// accepted it (a 200 reply); until then they stay and go with the next try.
//
// Keys: the operation code ("14", or "3+4" with the source first), and
// "-<platform type>" when a platform is named. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

class CVSocialOpAnalytics : public std::enable_shared_from_this<CVSocialOpAnalytics> {
public:
    static constexpr const char* kDictionaryKey = "CVSocialOpDictioanry";
    static constexpr const char* kCountKey = "CVSocialOpCount";
    static constexpr int kBatchSize = 6;

    static CVSocialOpAnalytics& shareInstance();
    // Tests: the next use reads the user defaults again.
    static void resetSharedInstance();

    static void postSocialAnalytics(const std::string& code, const std::optional<std::string>& snsName = std::nullopt);
    static void postSocialAnalyticsFromSourceOpType(const std::string& code, const std::optional<std::string>& source,
        const std::optional<std::string>& snsName = std::nullopt);

    // Key -> count, as stored (decimal texts).
    const std::map<std::string, std::string>& opDictionary() const { return m_opDictionary; }
    int count() const { return m_count; }

    CVSocialOpAnalytics();

private:
    void countOperation(const std::string& code, const std::optional<std::string>& snsName);
    void postBatchIfDue();
    void batchAccepted(const std::map<std::string, std::string>& batch, int batchCount);
    void store() const;

    std::map<std::string, std::string> m_opDictionary;
    int m_count { 0 };
    bool m_batchInFlight { false };
};
