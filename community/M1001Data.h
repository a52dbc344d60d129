#pragma once
// The converter's shared state: the amount last typed, in CNY, and the code
// of the row it was typed in. Process-wide, so reopening the converter shows
// the last conversion. Main thread only.

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>

class M1001Data {
public:
    static constexpr const char* kConvertNotification = "M1001_K_CONVERT_NOTIF";
    static constexpr float kInitialBaseCny = 100.0f;

    static float baseCny();
    static void setBaseCny(float value);
    static const std::optional<std::string>& baseCode();
    static void setBaseCode(std::optional<std::string> code);
    // Tests: back to 100 CNY and no code.
    static void reset();

    // The amount of a rate row ({"code","name","rmb","money"}: rmb CNY buy
    // money units) worth `cny`; nullopt when rmb or money is not a positive number.
    static std::optional<float> amountOf(const ns::Value& row, float cny);
    // The CNY worth of `amount` units of the row's currency; nullopt as above.
    static std::optional<float> cnyOf(const ns::Value& row, float amount);
    // "%.2f" of the row's amount for the current base, "--" when it has none.
    static std::string amountText(const ns::Value& row);
    // The flag image name: the code in lower case and ".png", only for codes
    // of three letters; "" for anything else.
    static std::string flagImageName(const std::string& code);
};
