#pragma once
// The text layouts a context made, kept while they are asked for again: a
// screen redrawn into the same context (a window's frame) lays a text out
// again only when it changed. Two generations: a layout not asked for
// while the newer one fills up is let go.

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cg {

class TextLayoutCache {
public:
    static constexpr std::size_t kGeneration = 512;

    // What a layout depends on: the text and its box, and the linear part
    // of the transform it is laid out at.
    struct Key {
        std::string text;
        Font font;
        Size bounds;
        LineBreakMode mode { LineBreakMode::WordWrap };
        TextAlignment alignment { TextAlignment::Left };
        double a { 1 }, b { 0 }, c { 0 }, d { 1 };
        bool operator==(const Key&) const = default;
    };

    // The kept layout, or the one `make` gives, kept.
    const TextLayout& get(Key key, const std::function<TextLayout()>& make);
    void clear();

private:
    struct Hash {
        std::size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, TextLayout, Hash> m_newer;
    std::unordered_map<Key, TextLayout, Hash> m_older;
};

}  // namespace cg
