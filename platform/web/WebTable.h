#pragma once
// A <table>, whose paint may be held to a run of its grid's rows
// (WebTableRows). Internal to WebPage.

#include "platform/web/WebTableRows.h"

#include <litehtml/el_table.h>
#include <litehtml/litehtml.h>

#include <memory>

namespace ui {

class WebTable final : public litehtml::el_table, public WebTableRows {
public:
    explicit WebTable(const std::shared_ptr<litehtml::document>& doc);

    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
        litehtml::draw_flag flag, int zindex) override;
};

}  // namespace ui
