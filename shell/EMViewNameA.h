#pragma once
// An empty screen with no controls of its own (Escape leaves it). Opened by
// name only.

#include "platform/uikit/ViewController.h"

class EMViewNameA : public ui::ViewController {
public:
    EMViewNameA()
        : ui::ViewController("EMViewNameA")
    {
    }
};
