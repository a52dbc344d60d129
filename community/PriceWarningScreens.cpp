/*
 * Builds the screens behind a plain ViewController pointer, so that callers need not include their
 * classes.
 */
#include "community/PriceWarningScreens.h"

#include "community/M1001MainView.h"
#include "community/M1004Message.h"
#include "community/M1004PriceWarning.h"
#include "shell/AccountScreens.h"

std::shared_ptr<ui::ViewController> makePriceWarningEditor(const PriceWarningQuote& quote)
{
    auto editor = std::make_shared<M1004PriceWarning>();
    // Passed before the editor is returned, so the strings are in place when its view loads.
    editor->setPriceName(quote.name, quote.exCode, quote.code, quote.last, quote.upDown, quote.upDownRate);
    return editor;
}

std::shared_ptr<ui::ViewController> makePriceWarningMessages() { return std::make_shared<M1004Message>(); }

std::shared_ptr<ui::ViewController> makeConverter() { return std::make_shared<M1001MainView>(); }
