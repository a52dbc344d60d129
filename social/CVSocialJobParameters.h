#pragma once
// What a caller gives a server job; each action reads its own fields (see
// CVSocialJobFactory). Kept by the job so that it can be rebuilt when its
// turn comes.

#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialCustomAccount.h"
#include "social/CVSocialResponseEntity.h"
#include "social/platforms/CVJsonBase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CVSocialJobParameters {
    std::optional<std::string> descriptor;  // 3: the escaped record identifier
    std::optional<std::string> title;  // 3
    std::optional<std::string> lastCommentTime;  // 2
    std::optional<std::string> like;  // 1: "1" like, "0" cancel
    std::optional<std::string> snsType;  // 4
    std::vector<std::string> snsNames;  // 5
    std::optional<std::string> displayName;  // 6, 8, 9, 11, 12, 13: a platform name
    std::optional<std::string> fusid;  // 13: followed ids joined by ","
    std::shared_ptr<CVSocialCustomAccount> customAccount;  // 14
    std::shared_ptr<CVSocialAccountEntity> snsAccount;  // 15
    std::optional<std::string> platforms;  // 17: names joined by ","
    std::optional<CVJsonValue> opDic;  // 18
    std::optional<CVJsonValue> appInfo;  // 19
    CVSocialCompletion completion;
};
