/*
 * Finds what a press lands on by looking through the boxes of one horizontal band. Targets and
 * boxes are added first, finish then picks a band height and files the boxes' numbers by band, and
 * at and targetsMeeting read that filing. Until finish has run the filing is empty, so both find
 * nothing.
 */
#include "platform/web/WebPressIndex.h"

#include <algorithm>
#include <cmath>

namespace ui {

std::size_t WebPressIndex::addTarget(Target target)
{
    m_targets.push_back(std::move(target));
    return m_targets.size() - 1;
}

void WebPressIndex::addBox(std::size_t target, const Box& box) { add(std::uint32_t(target), box); }

void WebPressIndex::addCover(const Box& box) { add(kCover, box); }

void WebPressIndex::add(std::uint32_t target, const Box& box)
{
    // Below the page's top only: a press never lands above it.
    if (box.bottom <= 0 || box.right <= box.left || box.bottom <= box.top)
        return;
    m_boxes.push_back({ box, target });
}

void WebPressIndex::finish()
{
    int bottom = 0;
    for (const auto& entry : m_boxes)
        bottom = std::max(bottom, entry.box.bottom);
    auto bandOf = [this](int y) { return std::size_t(std::max(y, 0) / m_bandHeight); };
    auto filings = [&] {
        std::size_t count = 0;
        for (const auto& entry : m_boxes)
            count += bandOf(entry.box.bottom) - bandOf(entry.box.top) + 1;
        return count;
    };
    // Two boxes from 0 to 64000 would be filed 2002 times in bands of 64, over the limit of 16 +
    // 1001. The height doubles up to 4096, where 32 filings no longer exceed 16 + 16.
    while (m_bandHeight < bottom && filings() > kFilingsPerBox * m_boxes.size() + bandOf(bottom) + 1)
        m_bandHeight *= 2;
    // A page its style made millions of points tall is filed in taller
    // bands, not in millions of them.
    while (bandOf(bottom) >= kMostBands)
        m_bandHeight *= 2;
    const std::size_t bands = m_boxes.empty() ? 0 : bandOf(bottom) + 1;
    // Counted, then filed: one allocation each.
    m_bandStarts.assign(bands + 1, 0);
    // The band of the bottom edge counts too, though no press hits that row: targetsMeeting
    // includes edges, so with bands of 64 a box ending at 64 must be found from band 1.
    for (const auto& entry : m_boxes)
        for (std::size_t band = bandOf(entry.box.top); band <= bandOf(entry.box.bottom); ++band)
            ++m_bandStarts[band + 1];
    // Running sums turn the counts into starts: bands of 2, 0 and 1 boxes give 0, 2, 2, 3.
    for (std::size_t band = 0; band < bands; ++band)
        m_bandStarts[band + 1] += m_bandStarts[band];
    m_filed.resize(m_bandStarts.back());
    // Each band's next free slot. Taking the boxes in turn keeps every band in the order added,
    // which the backward search in at relies on.
    std::vector<std::uint32_t> next(m_bandStarts.begin(), m_bandStarts.end() - 1);
    for (std::size_t k = 0; k < m_boxes.size(); ++k)
        for (std::size_t band = bandOf(m_boxes[k].box.top); band <= bandOf(m_boxes[k].box.bottom); ++band)
            m_filed[next[band]++] = std::uint32_t(k);
}

const WebPressIndex::Target* WebPressIndex::at(Point point) const
{
    // Whole points, as the engine takes a press.
    const double fx = std::floor(point.x), fy = std::floor(point.y);
    // Negated so that a NaN y is turned away as a negative one is.
    if (!(fy >= 0) || m_bandStarts.size() < 2 || fy >= double(m_bandStarts.size() - 1) * m_bandHeight
        || std::abs(fx) > 1e9)
        return nullptr;
    const int x = int(fx), y = int(fy);
    const std::size_t band = std::size_t(y / m_bandHeight);
    // Filed in the order added: the last that holds the point is on top.
    for (std::uint32_t k = m_bandStarts[band + 1]; k > m_bandStarts[band]; --k) {
        const Entry& entry = m_boxes[m_filed[k - 1]];
        const Box& b = entry.box;
        if (x >= b.left && x < b.right && y >= b.top && y < b.bottom)
            return entry.target == kCover ? nullptr : &m_targets[entry.target];
    }
    return nullptr;
}

std::vector<const WebPressIndex::Target*> WebPressIndex::targetsMeeting(int top, int bottom) const
{
    top = std::max(top, 0);
    if (m_bandStarts.size() < 2 || bottom < top)
        return {};
    const std::size_t bands = m_bandStarts.size() - 1;
    const std::size_t first = std::size_t(top / m_bandHeight);
    // A part that starts below the last band leaves first above last, and the loop finds nothing.
    const std::size_t last = std::min(bands - 1, std::size_t(bottom / m_bandHeight));
    std::vector<std::uint32_t> met;
    for (std::size_t band = first; band <= last; ++band)
        for (std::uint32_t k = m_bandStarts[band]; k < m_bandStarts[band + 1]; ++k) {
            const Entry& entry = m_boxes[m_filed[k]];
            if (entry.target != kCover && entry.box.top <= bottom && entry.box.bottom >= top)
                met.push_back(entry.target);
        }
    // A target is met once for each band of each of its boxes; sorting the numbers brings repeats
    // together and restores the order of adding.
    std::ranges::sort(met);
    met.erase(std::unique(met.begin(), met.end()), met.end());
    std::vector<const Target*> targets;
    targets.reserve(met.size());
    for (std::uint32_t target : met)
        targets.push_back(&m_targets[target]);
    return targets;
}

}  // namespace ui
