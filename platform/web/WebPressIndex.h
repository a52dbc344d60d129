#pragma once
// What a press on a laid-out page finds: its links, text fields and
// submitting controls, each with the boxes a press finds it in, and what
// is drawn over them, in the order the page is painted (page coordinates,
// whole points). A page makes one at each layout, wherever the layout
// runs; the web view keeps the one of the layout its last frame drew and
// looks a press up there. The engine's own lookup walks the page from its
// root at every press (a wheel step of a 1.25 MB article took 125-200 ms)
// and finds the innermost element, not what is drawn on top; here the boxes
// are filed by the horizontal bands of the page they cross, so a lookup
// reads one band, whatever the page's length.

#include "platform/uikit/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WebPressIndex {
public:
    // What a press on a box starts. An Inert one (a script link) starts
    // nothing, though a target around it would.
    struct Target {
        enum class Kind { Inert, TextField, Link, Submitter };
        Kind kind { Kind::Inert };
        // A text field's index among the page's inputs; a submitting
        // control's among the page's submitting controls, in document order.
        int index { -1 };
        std::string url;  // a link's reference, as the page gives it (WebPage::navigation resolves it)
        bool operator==(const Target&) const = default;
    };
    // The pixels from left to right and top to bottom, those of the right
    // and bottom edges not included: what a paint of it fills.
    struct Box {
        int left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
    };

    // Adds a target and returns its number, for the boxes it is hit in.
    std::size_t addTarget(Target target);
    // Boxes are added in the order they are painted: of the boxes under a
    // press, the last added wins, as what is painted last is seen.
    // A box of the target.
    void addBox(std::size_t target, const Box& box);
    // A box of what is drawn opaque and is no target: a press there finds
    // nothing, whatever lies under it.
    void addCover(const Box& box);
    // Files the boxes by band; no box is added after.
    void finish();

    // The target under a point of the page, if any.
    const Target* at(Point point) const;
    // The targets with a box on the rows from `top` to `bottom` of the
    // page (edges included), each once, in the order they were added: what
    // a paint of that part may draw, found without a walk of the page.
    std::vector<const Target*> targetsMeeting(int top, int bottom) const;
    // The bands the boxes are filed in, however tall the page.
    static constexpr std::size_t kMostBands = 1 << 16;

private:
    friend class WebPressIndexTestAccess;

    static constexpr std::uint32_t kCover = UINT32_MAX;
    struct Entry {
        Box box;
        std::uint32_t target;  // kCover for a cover
    };
    void add(std::uint32_t target, const Box& box);
    // A band of the page 64 points tall holds a few lines of text. Where the
    // boxes would be filed more than kFilingsPerBox times each, besides once
    // in every band (tall boxes over one another), the bands are taller.
    static constexpr int kBandHeight = 64;
    static constexpr std::size_t kFilingsPerBox = 8;
    std::vector<Target> m_targets;
    std::vector<Entry> m_boxes;
    int m_bandHeight { kBandHeight };
    // The boxes of band b are m_filed[m_bandStarts[b]] up to
    // m_filed[m_bandStarts[b + 1]], in the order they were added.
    std::vector<std::uint32_t> m_bandStarts;
    std::vector<std::uint32_t> m_filed;
};

}  // namespace ui
