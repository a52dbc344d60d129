#pragma once
// A <div>, which its style may lay out as a table (display:table, from a
// style sheet or its own style): its paint may then be held to a run of its
// grid's rows as a <table>'s is (WebTableRows). The engine chooses an
// element's type from its tag, before its style is known, and builds a
// table's grid on any element whose display is a table: a <div> is what a
// table made by its style alone almost always is. Internal to WebPage.

#include "platform/web/WebTableRows.h"

#include <litehtml/el_div.h>
#include <litehtml/litehtml.h>

#include <memory>

namespace ui {

class WebDiv final : public litehtml::el_div, public WebTableRows {
public:
    explicit WebDiv(const std::shared_ptr<litehtml::document>& doc);

    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
        litehtml::draw_flag flag, int zindex) override;
};

}  // namespace ui
