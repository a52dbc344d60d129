#pragma once
// A trading-strategy article: its web page under its title and date, and
// a button to the expert-booking page.
// Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "shell/AppViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
class WebView;
}

class EMViewJYCLNewsDetail : public AppViewController {
public:
    explicit EMViewJYCLNewsDetail(std::string layoutName);

    // The article record {title, pubDate, ID (the page address)}.
    void initData(const ns::Value& record);
    void viewDidLoad() override;
    // The expert-booking page.
    void ZJBut();
    void backbutton();

    const std::string& address() const { return m_address; }
    const std::shared_ptr<ui::WebView>& newsdetailview() const { return m_newsdetailview; }
    const std::shared_ptr<ui::Label>& titlelabel() const { return m_titlelabel; }
    const std::shared_ptr<ui::Label>& timelabel() const { return m_timelabel; }

private:
    std::string m_address;
    std::string m_title;
    std::string m_date;
    std::shared_ptr<ui::WebView> m_newsdetailview;
    std::shared_ptr<ui::Label> m_titlelabel;
    std::shared_ptr<ui::Label> m_timelabel;
};
