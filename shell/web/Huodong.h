#pragma once
// The activity page of the product's mobile site ("/actity/nolb.xml"): two
// promotional images on two background images, and two buttons. The
// document's elements carry the attributes src, bgsrc, href, target and
// title, collected in document order; a document with fewer than two of a
// kind shows what there is. A button opens its activity's web address (http
// and https only) in an ActivityWebView. Loaded once, when the view loads.
// Main thread only.

#include "platform/foundation/XMLParser.h"
#include "shell/AppViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class ImageView;
}

class Huodong : public AppViewController, public ns::XMLParser::Delegate {
public:
    static constexpr const char* kLayoutName = "Huodong_iPhone";

    Huodong();

    void viewDidLoad() override;

    void initView();
    void initMutableArray();
    void parseXMLData(const std::string& data);
    void button1Click() { openActivity(0); }
    void button2Click() { openActivity(1); }
    void back();
    static std::string documentUrl();

    void didStartElement(ns::XMLParser&, const std::string& elementName, const std::string&, const std::string&,
        const ns::XMLParser::Attributes& attributes) override;
    void didEndDocument(ns::XMLParser&) override;

    const std::vector<std::string>& images() const { return m_images; }
    const std::vector<std::string>& backgroundColors() const { return m_backgroundColors; }
    const std::vector<std::string>& linkAddresses() const { return m_linkAddresses; }
    const std::vector<std::string>& skipPageTitles() const { return m_skipPageTitles; }
    const std::shared_ptr<ui::ImageView>& image1() const { return m_image1; }
    const std::shared_ptr<ui::ViewController>& activityPage() const { return m_activityPage; }

private:
    void openActivity(std::size_t index);

    std::vector<std::string> m_images;
    std::vector<std::string> m_backgroundColors;
    std::vector<std::string> m_linkAddresses;
    std::vector<std::string> m_openModes;
    std::vector<std::string> m_skipPageTitles;
    std::shared_ptr<ui::ImageView> m_image1;
    std::shared_ptr<ui::ImageView> m_image2;
    std::shared_ptr<ui::ImageView> m_backgroundColor1;
    std::shared_ptr<ui::ImageView> m_backgroundColor2;
    std::shared_ptr<ui::ViewController> m_activityPage;  // the last one opened
};
