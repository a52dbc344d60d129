#pragma once
// What the fakes of the system's HTTP peers share: reading queries and form
// bodies as a strict server does (percent-decoded from UTF-8, "+" a blank,
// every field named once), the signature check of the data servers, and the
// faults a test (or the simulator) can switch on for every later reply of
// every path the peer serves, the pages others add to it included.

#include "tests/fakes/FakeHttpServer.h"

#include "platform/foundation/ValueFwd.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakes {

class FakePeer : public FakeHttpServer {
public:
    enum class Fault {
        None,
        Fail,  // 500 with an error page
        Stall,  // the reply waits for release()
        Cut,  // the connection closes half-way through the body
        Garbage,  // 200 with bytes no parser accepts
        Late,  // the reply comes kLateSeconds late
    };
    // Longer than any load's time-out.
    static constexpr double kLateSeconds = 30;
    using Fields = std::vector<std::pair<std::string, std::string>>;

    FakePeer();
    void setFault(Fault fault) { *m_fault = fault; }
    Fault fault() const { return *m_fault; }

    // Name and value pairs, decoded; nullopt when the text holds a byte that
    // may not stand in a query (blanks, controls, non-ASCII), a broken
    // escape, or decodes to text that is not UTF-8.
    static std::optional<Fields> decodeFields(std::string_view text);
    // The fields, when they carry exactly these names, each once.
    static std::optional<ns::Value> exactly(const std::optional<Fields>& fields,
                                            const std::vector<std::string_view>& names);
    // The data servers' "key": lower-case hex MD5 of the parts joined.
    static std::string signature(std::initializer_list<std::string_view> parts);

protected:
    // Registers a handler (its replies pass through the current fault, as
    // every reply of the peer does).
    void serve(std::string method, std::string path, Handler handler);
    // The same for every path of a method that no other script names.
    void serveAnyPath(std::string method, Handler handler);

    static Reply text(std::string body, int status = 200);
    static Reply json(const ns::Value& value, int status = 200);

private:
    static Reply withFault(Reply reply, Fault fault);

    // Shared with the reply filter, which may run while the peer goes.
    std::shared_ptr<std::atomic<Fault>> m_fault { std::make_shared<std::atomic<Fault>>(Fault::None) };
};

}  // namespace fakes
