#pragma once
// The text layouts a context made, kept while they are asked for again: a
// screen redrawn into the same context (a window's frame) lays a text out
// again only when it changed. Two generations: a layout not asked for
// while the newer one fills up is let go. A lookup copies nothing: the text
// is copied only when a new layout is kept.

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cg {

class TextLayoutCache {
public:
    static constexpr std::size_t kGeneration = 512;

    // What a layout depends on besides its text: its font and box, and the
    // linear part of the transform it is laid out at.
    struct Key {
        Font font;
        Size bounds;
        LineBreakMode mode { LineBreakMode::WordWrap };
        TextAlignment alignment { TextAlignment::Left };
        double a { 1 }, b { 0 }, c { 0 }, d { 1 };
        bool operator==(const Key&) const = default;
    };

    // The kept layout of the text, or null.
    const TextLayout* find(std::string_view text, const Key& key);
    // Keeps the layout made for the text.
    const TextLayout& keep(std::string_view text, const Key& key, TextLayout layout);
    void clear();

private:
    struct Kept {
        std::string text;
        Key key;
    };
    struct Asked {
        std::string_view text;
        const Key& key;
    };
    // Kept entries are found by what is asked, without copying its text.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const Asked& asked) const;
        std::size_t operator()(const Kept& kept) const { return (*this)(Asked { kept.text, kept.key }); }
    };
    struct Equal {
        using is_transparent = void;
        static Asked asked(const Kept& kept) { return { kept.text, kept.key }; }
        static const Asked& asked(const Asked& asked) { return asked; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return asked(a).text == asked(b).text && asked(a).key == asked(b).key;
        }
    };
    using Generation = std::unordered_map<Kept, TextLayout, Hash, Equal>;
    // Makes room in the newer generation for one more.
    void makeRoom();

    Generation m_newer;
    Generation m_older;
};

}  // namespace cg
