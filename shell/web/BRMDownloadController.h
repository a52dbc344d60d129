#pragma once
// The partner's downloads: two buttons (tags 10 and 11) each open a
// download page of the link server.

#include "shell/AppViewController.h"

class BRMDownloadController : public AppViewController {
public:
    static constexpr int kFirstTag = 10;
    static constexpr int kSecondTag = 11;

    BRMDownloadController();
    // Opens the page of the button with that tag; other tags do nothing.
    void downloadAction(int tag);
    // The page address of a button tag; "" for other tags.
    static std::string downloadUrl(int tag);
};
