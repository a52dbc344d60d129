/*
 * Shows one-button alerts and turns server codes into localized texts.
 */
#include "trading/QVTradeUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"

#include <cctype>

namespace {

constexpr std::size_t kLongestCode = 12;

// "-1019", "0", "E02": short, printable ASCII, no blanks.
bool looksLikeCode(const std::string& text)
{
    // "<html>" passes this length test with 6 characters, then fails on "<" below.
    if (text.empty() || text.size() > kLongestCode)
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

}  // namespace

std::shared_ptr<ui::AlertView> QVTradeUtils::alertWithMsg(const std::string& message)
{
    auto alert = std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), "确定");
    alert->show();
    return alert;
}

std::string QVTradeUtils::messageForCode(const std::string& code)
{
    // The lookup returns an unknown key unchanged, so without this test a stray reply would be
    // shown as the message.
    if (!looksLikeCode(code))
        return kUnreadableReply;
    return ns::Bundle::main().localizedString(code, "", "QVTradeLocalizable");
}
