/*
 * Hands the name "douban" to the base and adds nothing else.
 */
#include "social/CVSocialDoubanData.h"

CVSocialDoubanData::CVSocialDoubanData()
    : CVSocialSnsData("douban")
{
}
