#pragma once
// The home menu's notice, presented: the notice record's page
// ("content_html"), loaded whenever it comes to the front and emptied when
// it leaves; the back button dismisses it.

#include "platform/foundation/Value.h"
#include "shell/web/WebPageScreen.h"

class NoticeWebView : public WebPageScreen {
public:
    static constexpr const char* kLayoutName = "NoticeWebView";

    NoticeWebView();
    void initData(const ns::Value& notice) { m_notice = notice; }
    void viewWillDisappear(bool animated) override;
    std::string pageUrl() const override { return ns::stringForKey(m_notice, "content_html"); }

private:
    ns::Value m_notice;
};
