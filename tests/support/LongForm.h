#pragma once
// A long form as a survey or an order sheet writes one: a paragraph with a
// text field, named f0, f1, ..., in every 45 bytes or so (28,000 fields in
// 1.25 MB), `before` it in the body.

#include "platform/foundation/Format.h"

#include <string>

namespace testsupport {

struct LongForm {
    std::string html;
    int fields;
};

inline LongForm longForm(std::size_t bytes, const std::string& before = "")
{
    LongForm form { "<html><body>" + before + "<form action='/send'>", 0 };
    for (; form.html.size() < bytes; ++form.fields)
        form.html += ns::format("<p>F%d <input type='text' name='f%d'></p>", form.fields, form.fields);
    form.html += "</form></body></html>";
    return form;
}

}  // namespace testsupport
