#pragma once
// The change and change rate of a quote against its previous close, as the
// quote rows and the quote detail's header show them. Both read their
// prices in single precision, so one quote shows one rate in both places
// (16690.69 over 16610.13 is 0.48 %, where double precision rounds to
// 0.49 %).

#include <string>

struct QuoteChange {
    float change { 0 };
    float rate { 0 };  // percent

    // Both 0 unless the last price and the previous close are positive.
    static QuoteChange of(float last, float lastClose);
    // The rate as shown: two decimals and a percent sign.
    std::string rateText() const;
};
