#pragma once
// An activity's page, with its title, as the activity list gives them.

#include "shell/web/WebPageScreen.h"

class ActivityWebView : public WebPageScreen {
public:
    ActivityWebView();
    void viewDidLoad() override;
    void setTitleString(std::string title) { m_titleString = std::move(title); }
    void setUrlString(std::string url) { m_urlString = std::move(url); }
    std::string pageUrl() const override { return m_urlString; }
    std::string pageTitle() const override { return m_titleString; }

private:
    std::string m_titleString;
    std::string m_urlString;
};
