#pragma once
// The trading screens' alerts and the texts of the trading server's codes.

#include <memory>
#include <string>

namespace ui {
class AlertView;
}

class QVTradeUtils {
public:
    static constexpr const char* kNetworkFailure = "网络请求异常，请稍后再试!";
    static constexpr const char* kUnreadableReply = "交易服务器的应答无法识别，请稍后再试!";

    // An alert titled "提示" with the message and one button "确定"; alerts
    // raised in a row stack.
    static std::shared_ptr<ui::AlertView> alertWithMsg(const std::string& message);
    // The text of a server code in the string table "QVTradeLocalizable"; a
    // code the table lacks shows as itself, and a reply that is no code at
    // all (a page, garbage) as kUnreadableReply.
    static std::string messageForCode(const std::string& code);
};
