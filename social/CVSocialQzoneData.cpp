/*
 * Names the content "qzone"; title and url start unset.
 */
#include "social/CVSocialQzoneData.h"

CVSocialQzoneData::CVSocialQzoneData()
    : CVSocialSnsData("qzone")
{
}
