/*
 * Writes a friend to an archive as five strings and reads it back. Both methods must use the same
 * keys, or a field would not be found again.
 */
#include "social/CVSFriendEntity.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

std::shared_ptr<CVSFriendEntity> CVSFriendEntity::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto person = std::make_shared<CVSFriendEntity>();
    person->linkName = coder.decodeString("linkName");
    person->name = coder.decodeString("name");
    person->imageURL = coder.decodeString("imageURL");
    person->usid = coder.decodeString("usid");
    person->pinyin = coder.decodeString("pinyin");
    // Asked once after the five reads, so a friend comes back whole or not at all.
    return coder.failed() ? nullptr : person;
}

void CVSFriendEntity::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeString(linkName, "linkName");
    coder.encodeString(name, "name");
    coder.encodeString(imageURL, "imageURL");
    coder.encodeString(usid, "usid");
    coder.encodeString(pinyin, "pinyin");
}
