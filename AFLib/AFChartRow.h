#pragma once
// One row of a K-line or time-share reply as the server sent it: the texts
// of the fields the charts and their captions use, and whether each came as
// a JSON string, a number or another JSON value. Screens show these texts as
// they are; the typed records (AFKLineBar, AFTimePoint) read their numbers
// from them once. Fields the charts do not use are not kept.

#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct AFChartRow {
    enum Field : std::uint8_t { Open, High, Low, Close, Volume, UpdateTime, kFieldCount };
    // How a field's text was written in the reply.
    enum class Kind : std::uint8_t {
        Missing,
        String,  // the string itself
        Number,  // the number in its "%@" form
        Json,    // another JSON value (true, null, an object...) as JSON text
    };

    std::array<std::string, kFieldCount> text;
    std::array<Kind, kFieldCount> kind {};

    // The key of a field in a reply ("Open", ..., "UpdateTime"); -1 for any
    // other key.
    static int fieldOf(std::string_view key);
    static const char* keyOf(Field field);

    // The field's text as "%@" prints its value (empty when missing).
    std::string description(Field field) const;
    float floatValue(Field field) const;
    // Sets a field to a number, as a reply's JSON number is kept.
    void setNumber(Field field, double value);
    void setNumber(Field field, long long value);

    // The row as a dictionary of the fields it has, each as the reply wrote it.
    ns::Value toValue() const;
    // The fields of a dictionary; anything else than a dictionary gives an
    // empty row.
    static AFChartRow fromValue(const ns::Value& dict);
};
