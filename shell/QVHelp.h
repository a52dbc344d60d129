#pragma once
// The help menu: the hotline, the Mingle page and the feedback mail.

#include "shell/ContactMenu.h"

class QVHelp : public ContactMenu {
public:
    QVHelp();
};
