#pragma once
// The price-warning editor, the fired-message list and the currency
// converter, for the account screens to hand out.

#include <memory>

struct PriceWarningQuote;
namespace ui {
class ViewController;
}

std::shared_ptr<ui::ViewController> makePriceWarningEditor(const PriceWarningQuote& quote);
std::shared_ptr<ui::ViewController> makePriceWarningMessages();
std::shared_ptr<ui::ViewController> makeConverter();
