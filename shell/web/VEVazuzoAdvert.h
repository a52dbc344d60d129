#pragma once
// The shared advert page: the page of one advert record with the advert's
// title. Its opener keeps one and shows it again with another record; it
// loads the page every time it comes to the front and empties the web view
// when it leaves, so no page keeps playing behind. Opened modally (from 2)
// its back button dismisses it, otherwise it pops.

#include "platform/foundation/Value.h"
#include "shell/AdvertPage.h"
#include "shell/web/WebPageScreen.h"

class VEVazuzoAdvert : public WebPageScreen, public AdvertPage {
public:
    static constexpr int kFromModal = 2;
    static constexpr const char* kLayoutName = "VEVazuzoAdvert_iPhone";
    // The home grid's live-analysis advert and its page when no record exists.
    static constexpr const char* kLiveAnalysisKey = "ADVERT_HOME_G9";
    static constexpr const char* kLiveAnalysisTitle = "实时解盘";
    static constexpr const char* kLiveAnalysisPath = "/web/M_AdReg.aspx?kind=qvcjappssjp";

    VEVazuzoAdvert();

    void initDataWithAdvertKey(const std::string& key, int from);
    void initDataWithData(const ns::Value& record, int from) override;

    void viewWillDisappear(bool animated) override;
    void refresgAction() { loadPage(); }

    std::string pageUrl() const override { return m_advertWebUrl; }
    std::string pageTitle() const override { return m_advertTitle; }

    int from() const { return m_from; }
    const ns::Value& advertDict() const { return m_advertDict; }
    const std::string& advertKey() const { return m_advertKey; }

private:
    void copyRecord(const ns::Value& record);

    ns::Value m_advertDict;
    int m_from { 0 };
    std::string m_advertKey;
    std::string m_advertTitle;
    std::string m_advertWebUrl;
    std::string m_advertImageurl;
};
