#pragma once
// White space as HTML and CSS read it: space, tab, line feed, form feed and
// carriage return (not every byte isspace() takes). Internal to the page
// engine (platform/web).

namespace ui {

constexpr bool isMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace ui
