#pragma once
// The owner of the two stored price-warning lists: the warnings
// ("K_M1004_MARKET_WARNING_DATA_V201", records of eight strings in the order
// first saved) and the fired messages ("price_message", newest first). The
// checker and the editor both change them; every mutation reads the stored
// value again and changes only what it is about, so neither loses the other's
// updates.

#include "platform/foundation/ValueFwd.h"

#include <string>
#include <vector>

class PriceWarningStore {
public:
    static constexpr const char* kWarningsKey = "K_M1004_MARKET_WARNING_DATA_V201";
    static constexpr const char* kMessagesKey = "price_message";
    static constexpr std::size_t kMaxMessages = 200;

    // The stored warnings; an empty array when absent.
    static ns::Value warnings();
    // Replaces the record with the same "code", or appends it.
    static void saveWarning(const ns::Value& record);
    // A condition that fired: its status key and the threshold text it was
    // evaluated with.
    struct Fired {
        std::string statusKey;
        std::string threshold;
    };
    // Switches the fired conditions off (status "0", threshold ""), in the
    // first record of `code`; removes the record when all three are off. A
    // condition the editor saved again meanwhile (another threshold) stays.
    // Nothing when the record is gone.
    static void switchOff(const std::string& code, const std::vector<Fired>& fired);
    // Removes the warnings of every instrument (the key becomes absent).
    static void deleteAllWarnings();

    // The fired messages, newest first; an empty array when absent.
    static ns::Value messages();
    // Inserts at the head, keeping the newest kMaxMessages.
    static void prependMessage(const ns::Value& message);
    // Removes the first stored message equal to `message`.
    static void deleteMessage(const ns::Value& message);

    // The threshold key of a status key ("up_to_data_statu" -> "up_to_data").
    static std::string thresholdKeyOf(const std::string& statusKey);
};
