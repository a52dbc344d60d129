#pragma once
// The friend picker's table: friends grouped by the first letter of their
// pinyin, a group of the most recently mentioned on top, the index titles,
// the search hits and what a pick does to the recent list.

#include "social/CVSUserManager.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CVSocialFriendSections {
public:
    using Friend = std::shared_ptr<CVSFriendEntity>;
    struct Section {
        std::string title;
        std::vector<Friend> friends;
    };
    static constexpr std::size_t kRecentShown = 5;

    // The titles of the recent group ("shareEdit_used") and of names that do
    // not start with a letter A to Z ("shareEdit_C").
    static std::string recentTitle();
    static std::string otherTitle();

    // `friends` in dictionary order, `recent` oldest first. A friend without
    // a pinyin is left out.
    CVSocialFriendSections(const CVSUserManager::FriendDictionary& friends, const CVSUserManager::FriendArray& recent);

    // The recent group first (the last five mentioned, newest first), then
    // the letters in order, then the other names.
    const std::vector<Section>& sections() const { return m_sections; }
    bool hasRecentSection() const { return m_hasRecent; }
    std::vector<std::string> indexTitles() const;
    // Friends whose name holds the text in any case; the recent group's
    // copies are not searched again.
    std::vector<Friend> search(std::string_view text) const;

    // The recent list after a pick: the friend once, at the newest place.
    static CVSUserManager::FriendArray recentAfterPick(CVSUserManager::FriendArray recent, const Friend& picked);

private:
    std::vector<Section> m_sections;
    bool m_hasRecent { false };
};
