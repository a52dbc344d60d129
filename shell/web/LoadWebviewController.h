#pragma once
// A partner download page opened by the download screen, by address.

#include "shell/web/WebPageScreen.h"

class LoadWebviewController : public WebPageScreen {
public:
    LoadWebviewController();
    void setUrlStr(std::string url) { m_urlStr = std::move(url); }
    std::string pageUrl() const override { return m_urlStr; }

private:
    std::string m_urlStr;
};
