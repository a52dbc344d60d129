#pragma once
// How the trading server wants the values of its login, heartbeat, logout
// and order queries: the fields joined with "|", Base64 of the UTF-8 bytes,
// the letters' case swapped, the text reversed. It is an encoding the
// server decodes, not protection: anyone reading the query reads the fields.
// The result ("+", "/" and "=" included) goes into the query unescaped, as
// the server reads it.

#include <string>
#include <string_view>
#include <vector>

class QVTradeQueryEncoding {
public:
    // The fields joined with "|" (none before the first).
    static std::string encodedData(const std::vector<std::string>& fields);
    // The query value of the fields; empty for no fields.
    static std::string queryValue(const std::vector<std::string>& fields);
};
