#pragma once
// A user name and password offered to a server that asks for them (HTTP
// authentication). The password is a secret: nothing here logs or prints it.

#include <string>

namespace net {

class URLCredential {
public:
    // How long the platform may keep it; this stand-in keeps no credential
    // store, so the value is only carried.
    enum class Persistence { None, ForSession, Permanent };

    static URLCredential credentialWithUser(std::string user, std::string password, Persistence persistence)
    {
        return URLCredential(std::move(user), std::move(password), persistence);
    }

    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    bool hasPassword() const { return !m_password.empty(); }
    Persistence persistence() const { return m_persistence; }

private:
    URLCredential(std::string user, std::string password, Persistence persistence)
        : m_user(std::move(user))
        , m_password(std::move(password))
        , m_persistence(persistence)
    {
    }

    std::string m_user;
    std::string m_password;
    Persistence m_persistence { Persistence::None };
};

}  // namespace net
