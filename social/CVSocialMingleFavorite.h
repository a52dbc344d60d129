#pragma once
// The name as the record sets it (table key "mgfavorite").

#include "social/CVSocialMingleFields.h"
#include "social/CVSocialSnsData.h"

struct CVSocialMingleFavorite : CVSocialSnsData, CVSocialMingleFields {
    CVSocialMingleFavorite();
};
