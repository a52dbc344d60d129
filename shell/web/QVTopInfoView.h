#pragma once
// A page given by a record {"title", "href"}, which its creator hands over.

#include "shell/web/RecordWebPage.h"

class QVTopInfoView : public RecordWebPage {
public:
    QVTopInfoView();
};
