#pragma once
// The recommendation wall of other applications from the platform's mobile
// site ("/ios/ad.xml"): a column of captioned banners, each drawn at half
// its image size and centred; a tap opens the banner's store page (web
// addresses only) outside the app. Only records inside
// <version name="iphone"> that end with an EventID are shown. Loaded once,
// when the view loads. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/foundation/XMLParser.h"
#include "shell/AppViewController.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ActivityIndicatorView;
class Button;
class ScrollView;
class View;
}

class QVAdvertView : public AppViewController, public ns::XMLParser::Delegate {
public:
    static constexpr const char* kLayoutName = "QVAdvertView_iPhone";
    static constexpr double kMinimumContentHeight = 416;

    QVAdvertView();

    void viewDidLoad() override;

    void loadXml();
    void httpXmlDataParser(std::string_view xml);
    void loadAppInfo();
    void imgButtonClick(const ui::Button& sender);
    void startDataLoading();
    void stopDataLoading();
    void backActio();
    static std::string documentUrl();

    void didStartElement(ns::XMLParser&, const std::string& elementName, const std::string&, const std::string&,
        const ns::XMLParser::Attributes& attributes) override;
    void foundCharacters(ns::XMLParser&, const std::string& text) override;
    void didEndElement(ns::XMLParser&, const std::string& elementName, const std::string&, const std::string&) override;

    const std::vector<ns::Value>& rootArray() const { return m_rootArray; }
    bool isLoading() const { return m_isLoading; }
    const std::shared_ptr<ui::ScrollView>& imgScrollView() const { return m_imgScrollView; }

private:
    std::vector<ns::Value> m_rootArray;
    ns::Value m_tempDict = ns::Value::object();
    bool m_isLoading { false };
    // Parser state: the element being read, the element whose text was
    // stored last (a further piece of it is appended), inside an iphone
    // version.
    std::string m_currentElement;
    std::string m_lastStored;
    bool m_inIphoneVersion { false };
    std::shared_ptr<ui::ScrollView> m_imgScrollView;
    std::shared_ptr<ui::View> m_loadingView;
    std::shared_ptr<ui::ActivityIndicatorView> m_loading;
};
