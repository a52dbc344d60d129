#pragma once
// An empty settings screen: the base screen's background and busy overlay,
// and a back button. Opened by name only. Main thread only.

#include "shell/AppViewController.h"

class QVSetView : public AppViewController {
public:
    QVSetView();

    void backActio();
};
