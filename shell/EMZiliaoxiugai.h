#pragma once
// An empty profile-edit screen: a back button, and a submit action that
// sends nothing. Opened by name only. Main thread only.

#include "platform/uikit/ViewController.h"

class EMZiliaoxiugai : public ui::ViewController {
public:
    EMZiliaoxiugai();

    void commit() { }
    void backbutton();
};
