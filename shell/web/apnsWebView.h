#pragma once
// A page named by a remote notification: its title and address as given.

#include "shell/web/WebPageScreen.h"

class apnsWebView : public WebPageScreen {
public:
    static constexpr const char* kLayoutName = "apnsWebView";

    apnsWebView();
    void setTitleText(std::string title) { m_titleText = std::move(title); }
    void setUrlString(std::string url) { m_urlString = std::move(url); }
    std::string pageUrl() const override { return m_urlString; }
    std::string pageTitle() const override { return m_titleText; }

private:
    std::string m_titleText;
    std::string m_urlString;
};
