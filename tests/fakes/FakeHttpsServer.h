#pragma once
// The TLS variant of FakeHttpServer: it presents a server identity (see
// TestCertificates.h) at "https://localhost:<port>".

#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/TestCertificates.h"

#include <vector>

namespace fakes {

class FakeHttpsServer : public FakeHttpServer {
public:
    // Presents the identity's certificate followed by `intermediates`.
    explicit FakeHttpsServer(const sec::testing::Identity& identity, std::vector<sec::Certificate> intermediates = {},
                             std::size_t workers = 8);
};

}  // namespace fakes
