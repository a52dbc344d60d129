#pragma once
// The page of a tapped home slideshow image; its opener hands it the
// image's record. On the shorter phone the web view is 88 points shorter.

#include "shell/web/RecordWebPage.h"

class EMTopButViewController : public RecordWebPage {
public:
    EMTopButViewController();
    void viewDidLoad() override;
};
