#pragma once
// A page given by a record {"title", "href"}: the title shows with every
// "/" removed. Without a record the title is empty and nothing loads.

#include "platform/foundation/Value.h"
#include "shell/web/WebPageScreen.h"

class RecordWebPage : public WebPageScreen {
public:
    void setRecord(ns::Value record) { m_record = std::move(record); }
    const ns::Value& record() const { return m_record; }
    std::string pageUrl() const override { return ns::stringForKey(m_record, "href"); }
    std::string pageTitle() const override;

protected:
    explicit RecordWebPage(Setup setup) : WebPageScreen(std::move(setup)) {}

private:
    ns::Value m_record;
};
