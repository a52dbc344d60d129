#pragma once
// What a page's style may make the layout engine do, bounded before the
// engine sees it. Internal to WebPage.
//
// The engine matches each selector against every element, right to left,
// trying every ancestor for a descendant combinator (every earlier sibling
// for "~") and the rest of the selector again from each, with nothing
// remembered; a structural pseudo-class (":nth-child" and the like) walks
// the element's siblings; ":not(" parses its argument again at every
// element; every rule that matches an element is kept with it. So a style
// sheet of a few hundred bytes can cost hours, or gigabytes. StyleBound
// rewrites a page's style sheets: it leaves out a selector with more than
// kMaxCombinators combinators, kMaxCompoundParts parts in one compound, a
// ":not(" inside a ":not(", or a comma, brace or '<' where the engine
// might split it otherwise than we do; it estimates what each selector
// left costs against the page's shape (its elements, how deep they nest,
// how many siblings share a parent) and leaves out one that alone costs
// more than kMaxSelectorCost, and every rule once the page's style has
// cost kStyleBudget; a declaration longer than kMaxDeclaration goes from its
// rule. At-rules other than @media (which holds rules, one
// level) are left out: @import and @font-face do nothing here.

#include <litehtml/litehtml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ui {

// The shape of a parsed page as far as selector matching goes.
struct PageShape {
    std::int64_t elements { 0 };  // tags (what selectors are matched against)
    std::int64_t depth { 0 };     // the deepest nesting of tags
    std::int64_t siblings { 0 };  // the most children (tags, words and spaces) of one element
    // Elements by what a compound selector may name them by, in lower
    // case: "p", ".class", "#id"; and those whose class or id the bound
    // could not read (a character reference in it), which any class or
    // id may match.
    std::unordered_map<std::string, std::int64_t> names;
    std::int64_t unreadNames { 0 };
    // Classes of all elements together, and the most of one element: the
    // engine compares a class or attribute compound with each of them.
    std::int64_t classes { 0 };
    std::int64_t mostClasses { 0 };

    // Counts a tag's element with its name and what its attributes name it.
    void count(const std::string& tag, std::string_view attributes, std::int64_t times = 1);
};

class StyleBound {
public:
    // Steps of the engine's selector matching (an element tried against a
    // compound selector, a sibling walked, a declaration applied).
    static constexpr int kMaxCombinators = 8;
    static constexpr int kMaxCompoundParts = 8;
    static constexpr std::int64_t kMaxSelectorCost = 5'000'000;
    static constexpr std::int64_t kStyleBudget = 10'000'000;
    // A rule that matches an element costs the engine about as much as
    // this many steps, and each of its declarations as much again.
    static constexpr std::int64_t kMatchCost = 16;
    static constexpr std::int64_t kDeclarationCost = 20;
    // And every 4 bytes of its declarations a step: the engine copies them
    // into every element the rule matches (64 KB of one value over 3,000
    // paragraphs took 1 GB; a byte copied about 5 ns), so the page's
    // style copies at most 40 MB.
    static constexpr std::int64_t kDeclarationBytesPerStep = 4;
    // A class compared costs a 32nd of a step (2 billion comparisons of 64 K
    // classes against 32 K class rules took 1.7 s).
    static constexpr std::int64_t kClassesPerStep = 32;
    // A declaration longer than this (a value, a content string, a list of
    // font families) is left out of its rule.
    static constexpr std::size_t kMaxDeclaration = 4096;

    explicit StyleBound(const PageShape& shape)
        : m_shape(shape)
    {
    }

    // A style sheet (a <style> element's text) as the engine may see it:
    // comments gone, the selectors and rules over the bounds left out.
    std::string sheet(std::string_view css);

    // The estimated cost of one selector against the page, with a rule of
    // `declarations` declarations in `bytes`, or -1 when it is over the
    // bounds a selector has alone.
    std::int64_t selectorCost(std::string_view selector, int declarations, std::int64_t bytes = 0) const;

    std::int64_t used() const { return m_used; }
    int selectorsKept() const { return m_kept; }
    int selectorsLeftOut() const { return m_leftOut; }

private:
    std::string rules(std::string_view css, int level);

    PageShape m_shape;
    std::int64_t m_used { 0 };
    bool m_spent { false };
    int m_kept { 0 };
    int m_leftOut { 0 };
};

}  // namespace ui
