#include "quotes/MarketDetailView.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"

MarketDetailView::MarketDetailView() = default;

void MarketDetailView::initDataWithKey(const std::string& excode, const ns::Value& codeDict)
{
    m_excode = excode;
    m_codeDict = codeDict;
}

void MarketDetailView::loadView() { setView(std::make_shared<ui::View>(ui::Screen::main().bounds())); }

void MarketDetailView::viewDidLoad()
{
    AppViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(ui::Color::fromRGB255(35, 35, 40));
    double width = root->bounds().width();

    auto back = std::make_shared<ui::Button>(ui::Rect { 6, 26, 56, 32 });
    back->setTitle("返回");
    back->setTitleColor(ui::Color::white());
    back->setIdentifier("backButton");
    std::weak_ptr<ui::Responder> weak = shared_from_this();
    back->addAction(
        [weak] {
            if (auto self = std::static_pointer_cast<MarketDetailView>(weak.lock()))
                self->backAction();
        },
        ui::Control::TouchUpInside);
    root->insertSubview(back, 0);

    auto name = std::make_shared<ui::Label>(ui::Rect { 0, 80, width, 40 });
    name->setText(ns::stringForKey(m_codeDict, "Name"));
    name->setTextColor(ui::Color::white());
    name->setFont(ui::Font::boldSystemFont(20));
    name->setTextAlignment(ui::TextAlignment::Center);
    name->setIdentifier("detailName");
    root->insertSubview(name, 0);

    auto code = std::make_shared<ui::Label>(ui::Rect { 0, 120, width, 30 });
    code->setText(m_excode + " " + ns::stringForKey(m_codeDict, "Code"));
    code->setTextColor(ui::Color::fromRGB255(160, 160, 168));
    code->setTextAlignment(ui::TextAlignment::Center);
    code->setIdentifier("detailCode");
    root->insertSubview(code, 0);
}

void MarketDetailView::backAction()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}
