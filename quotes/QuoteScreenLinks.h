#pragma once
// What the quote list's and the quote detail's account and forum buttons
// open, so that both screens open the same pages.

#include <memory>

namespace ui {
class ViewController;
}

namespace QuoteScreenLinks {

// A product-site user ("MYFLAGTAG" is "YES") gets the account-opening page
// (page 0 of the product site); anyone else the login screen. Null when
// the account screens are missing.
std::shared_ptr<ui::ViewController> accountOpeningOrLogin();
// The forum page.
std::shared_ptr<ui::ViewController> forumPage();

}  // namespace QuoteScreenLinks
