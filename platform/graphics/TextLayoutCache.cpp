/*
 * Keeps layouts in two hash maps. A hit in the older map moves the entry to the newer; when the
 * newer is full it becomes the older, and what the older still held is destroyed. Each holds at
 * most kGeneration entries, so no more than 1024 layouts are kept. Moves pass whole nodes along,
 * so a returned address stays good until its entry is dropped.
 */
#include "platform/graphics/TextLayoutCache.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>

namespace cg {

std::size_t TextLayoutCache::Hash::operator()(const Asked& asked) const
{
    const Key& key = asked.key;
    std::size_t h = std::hash<std::string_view>()(asked.text);
    // The running hash feeds into each step, so order counts: 10 by 20 mixes differently from 20
    // by 10.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    // The numbers by their bits; 0 and -0 alike, as they compare equal.
    auto bits = [](double v) { return v == 0 ? std::size_t(0) : std::size_t(std::bit_cast<std::uint64_t>(v)); };
    mix(std::hash<std::string>()(key.font.family()));
    mix(bits(key.font.pointSize()));
    mix(key.font.isBold());
    mix(bits(key.bounds.width));
    mix(bits(key.bounds.height));
    mix(std::size_t(key.mode));
    mix(std::size_t(key.alignment));
    for (double v : { key.a, key.b, key.c, key.d })
        mix(bits(v));
    return h;
}

const TextLayout* TextLayoutCache::find(std::string_view text, const Key& key)
{
    const Asked asked { text, key };
    if (auto found = m_newer.find(asked); found != m_newer.end())
        return &found->second;
    makeRoom();
    auto found = m_older.find(asked);
    if (found == m_older.end())
        return nullptr;
    // Asked for again: it moves to the newer generation.
    auto node = m_older.extract(found);
    return &m_newer.insert(std::move(node)).position->second;
}

const TextLayout& TextLayoutCache::keep(std::string_view text, const Key& key, TextLayout layout)
{
    makeRoom();
    // An entry with equal text and key gets the new layout in place of its old one.
    return m_newer.insert_or_assign(Kept { std::string(text), key }, std::move(layout)).first->second;
}

void TextLayoutCache::makeRoom()
{
    if (m_newer.size() < kGeneration)
        return;
    m_older = std::move(m_newer);
    // A moved-from map is only promised to be valid, not empty.
    m_newer.clear();
}

void TextLayoutCache::clear()
{
    m_newer.clear();
    m_older.clear();
}

}  // namespace cg
