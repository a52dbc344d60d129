/*
 * Turns a platform's friend dictionary and its list of recent mentions into the sections of the
 * picker's table. The constructor does the grouping once, and the index titles and search hits are
 * then read from the finished sections. When there is a recent group it is section 0, and the
 * later methods step over it where its entries would count twice. A changed friend list needs a
 * new object.
 */
#include "social/CVSocialFriendSections.h"

#include "platform/foundation/Text.h"
#include "social/CVSShareScreenHost.h"

#include <algorithm>
#include <map>

std::string CVSocialFriendSections::recentTitle() { return CVSShareScreenHost::text("shareEdit_used", "常"); }

std::string CVSocialFriendSections::otherTitle() { return CVSShareScreenHost::text("shareEdit_C", "符"); }

CVSocialFriendSections::CVSocialFriendSections(
    const CVSUserManager::FriendDictionary& friends, const CVSUserManager::FriendArray& recent)
{
    std::map<std::string, std::vector<Friend>> byTitle;
    for (const auto& [key, person] : friends) {
        if (!person || person->pinyin.empty())
            continue;
        // Only the first byte counts: "li" goes under "L", while a digit or the first byte of a
        // non-ASCII character falls outside A to Z and goes to the other group.
        char first = ns::asciiUppercase(person->pinyin.substr(0, 1))[0];
        std::string title = first >= 'A' && first <= 'Z' ? std::string(1, first) : otherTitle();
        byTitle[title].push_back(person);
    }
    std::vector<std::string> titles;
    for (const auto& [title, members] : byTitle)
        titles.push_back(title);
    std::stable_sort(titles.begin(), titles.end(),
        [](const std::string& a, const std::string& b) { return ns::compareIgnoringCase(a, b) < 0; });
    if (!recent.empty()) {
        Section section { recentTitle(), {} };
        // With seven mentions f1 to f7 this takes f7, f6, f5, f4 and f3. No pinyin is asked for,
        // so a friend missing from the letter groups can still appear here.
        for (auto it = recent.rbegin(); it != recent.rend() && section.friends.size() < kRecentShown; ++it)
            section.friends.push_back(*it);
        m_sections.push_back(std::move(section));
        m_hasRecent = true;
    }
    for (const std::string& title : titles)
        m_sections.push_back({ title, std::move(byTitle[title]) });
}

std::vector<std::string> CVSocialFriendSections::indexTitles() const
{
    std::vector<std::string> titles;
    if (m_hasRecent)
        titles.push_back(recentTitle());
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string title(1, letter);
        if (std::any_of(m_sections.begin(), m_sections.end(), [&](const Section& s) { return s.title == title; }))
            titles.push_back(title);
    }
    const std::string other = otherTitle();
    // Starts behind the recent group, so that its title is not mistaken for the other group's.
    if (std::any_of(m_sections.begin() + (m_hasRecent ? 1 : 0), m_sections.end(),
            [&](const Section& s) { return s.title == other; }))
        titles.push_back(other);
    return titles;
}

std::vector<CVSocialFriendSections::Friend> CVSocialFriendSections::search(std::string_view text) const
{
    std::vector<Friend> hits;
    const std::string wanted = ns::lowercase(text);
    for (std::size_t i = m_hasRecent ? 1 : 0; i < m_sections.size(); ++i) {
        for (const Friend& person : m_sections[i].friends) {
            if (ns::contains(ns::lowercase(person->name), wanted))
                hits.push_back(person);
        }
    }
    return hits;
}

CVSUserManager::FriendArray CVSocialFriendSections::recentAfterPick(
    CVSUserManager::FriendArray recent, const Friend& picked)
{
    // Matching by usid rather than by pointer also removes an older object for the same person.
    // Picking a from a, b, c gives b, c, a. The list is not cut to kRecentShown here; only the
    // display is.
    std::erase_if(recent, [&](const Friend& person) { return person && person->usid == picked->usid; });
    recent.push_back(picked);
    return recent;
}
