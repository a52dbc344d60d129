/*
 * Answers platform questions by searching one constant table, by name through rowOf or directly by
 * number. Unknown input is not an error: it gives 0, false or empty text. The configured order is
 * a separate list, so a new platform needs an entry in both.
 */
#include "social/CVSocialBuiltInPlatforms.h"

#include <array>

namespace {

struct Row {
    std::string_view name;
    int type;
    bool webLogin;
};

constexpr std::array<Row, 9> kRows { {
    { "qzone", 10, true },
    { "blipper", 11, true },
    { "tencent", 12, true },
    { "renren", 13, true },
    { "douban", 14, true },
    { "email", 18, false },
    { "sms", 19, false },
    { "facebook", 21, false },
    { "twitter", 22, false },
} };

// The pointer refers to the constant table, so it stays valid and nobody frees it.
const Row* rowOf(std::string_view name)
{
    for (const Row& row : kRows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

}  // namespace

int CVSocialBuiltInPlatforms::shareToType(std::string_view platformName) const
{
    const Row* row = rowOf(platformName);
    // 0 means unknown, so no row may use it as its type.
    return row ? row->type : 0;
}

bool CVSocialBuiltInPlatforms::hasDescriptor(std::string_view platformName) const
{
    return rowOf(platformName) != nullptr;
}

std::string CVSocialBuiltInPlatforms::platformName(int shareToType) const
{
    for (const Row& row : kRows) {
        if (row.type == shareToType)
            return std::string(row.name);
    }
    return {};
}

std::vector<std::string> CVSocialBuiltInPlatforms::configuredPlatformNames() const
{
    return { "blipper", "tencent", "qzone", "renren", "douban", "email", "sms", "facebook", "twitter" };
}

std::string CVSocialBuiltInPlatforms::oauthBaseURLString(std::string_view platformName) const
{
    const Row* row = rowOf(platformName);
    // "email", which has no web login, and an unknown name both give empty text; hasDescriptor
    // tells them apart.
    return row && row->webLogin ? "share/auth" : "";
}
