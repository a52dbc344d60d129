#pragma once
// The platform handlers present in this program, by class name. The
// sharing core names optional handlers ("CVSocialMingleHandler",
// "CVSocialMailHandler", ...) without knowing them; a name with no entry
// ends its road without effect. The handlers register at start-up
// (registerSocialPlatformHandlers of social/platforms/handlers).
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class CVSocialSnsHandler;

class CVSocialHandlerRegistry {
public:
    // Gives the handler's shared instance.
    using Factory = std::function<std::shared_ptr<CVSocialSnsHandler>()>;

    static CVSocialHandlerRegistry& shared();

    // A second registration of a name replaces the first.
    void registerHandler(std::string className, Factory factory);
    void unregisterHandler(std::string_view className);
    bool contains(std::string_view className) const;
    // The shared instance of the named handler, or null.
    std::shared_ptr<CVSocialSnsHandler> handler(std::string_view className) const;

private:
    std::map<std::string, Factory, std::less<>> m_factories;
};
