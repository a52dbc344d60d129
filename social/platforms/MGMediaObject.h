/*
 * Defines the optional text and bytes types and the family of media records built from them. Each
 * record derives from MGMediaObject and has a factory that returns a new shared instance with its
 * fields unset; the caller fills them and stores the record in a message's mediaObject. The
 * records do not check their fields.
 */
#pragma once
// The media objects a Mingle message carries, one per message. Plain
// records; the transport refuses any other class derived from MGMediaObject.
// A field holding nullopt is unset (nothing is written for it).

#include "platform/foundation/Data.h"

#include <memory>
#include <optional>
#include <string>

using MGText = std::optional<std::string>;
using MGBytes = std::optional<ns::Data>;

struct MGMediaObject {
    // Makes the family polymorphic, so that code holding a base pointer can find the concrete
    // record with dynamic_cast, and deletion through the base also destroys the derived fields.
    virtual ~MGMediaObject() = default;
};

struct MGImageObject : MGMediaObject {
    static std::shared_ptr<MGImageObject> object() { return std::make_shared<MGImageObject>(); }
    MGBytes imageData;
    MGText imageUrl;
};

struct MGMusicObject : MGMediaObject {
    static std::shared_ptr<MGMusicObject> object() { return std::make_shared<MGMusicObject>(); }
    MGText musicUrl;
    MGText musicLowBandUrl;
    MGText musicDataUrl;
    MGText musicLowBandDataUrl;
};

struct MGVideoObject : MGMediaObject {
    static std::shared_ptr<MGVideoObject> object() { return std::make_shared<MGVideoObject>(); }
    MGText videoUrl;
    MGText videoLowBandUrl;
};

struct MGWebpageObject : MGMediaObject {
    static std::shared_ptr<MGWebpageObject> object() { return std::make_shared<MGWebpageObject>(); }
    MGText webpageUrl;
};

struct MGFileObject : MGMediaObject {
    static std::shared_ptr<MGFileObject> object() { return std::make_shared<MGFileObject>(); }
    MGText fileExtension;
    MGBytes fileData;
};

struct MGAppExtendObject : MGMediaObject {
    static std::shared_ptr<MGAppExtendObject> object() { return std::make_shared<MGAppExtendObject>(); }
    MGText url;
    MGText extInfo;
    MGBytes fileData;
};

struct MGEmoticonObject : MGMediaObject {
    static std::shared_ptr<MGEmoticonObject> object() { return std::make_shared<MGEmoticonObject>(); }
    MGBytes emoticonData;
};
