#include "platform/graphics/TextLayoutCache.h"

#include <utility>

namespace cg {

std::size_t TextLayoutCache::Hash::operator()(const Key& key) const
{
    std::size_t h = std::hash<std::string>()(key.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(key.font.family()));
    mix(std::hash<double>()(key.font.pointSize()));
    mix(key.font.isBold());
    mix(std::hash<double>()(key.bounds.width));
    mix(std::hash<double>()(key.bounds.height));
    mix(std::size_t(key.mode));
    mix(std::size_t(key.alignment));
    for (double v : { key.a, key.b, key.c, key.d })
        mix(std::hash<double>()(v));
    return h;
}

const TextLayout& TextLayoutCache::get(Key key, const std::function<TextLayout()>& make)
{
    if (auto found = m_newer.find(key); found != m_newer.end())
        return found->second;
    if (m_newer.size() >= kGeneration) {
        m_older = std::move(m_newer);
        m_newer.clear();
    }
    if (auto found = m_older.find(key); found != m_older.end()) {
        TextLayout layout = found->second;
        m_older.erase(found);
        return m_newer.emplace(std::move(key), std::move(layout)).first->second;
    }
    return m_newer.emplace(std::move(key), make()).first->second;
}

void TextLayoutCache::clear()
{
    m_newer.clear();
    m_older.clear();
}

}  // namespace cg
