#pragma once
// The tools server's gold retail prices: GET /mob/source/jdbj.asp (no
// query) answers the brand list, GET /mob/source/goldrealprice.asp?id=<id>
// (exactly one field, percent-decoded) one brand's prices, both as XML
// documents with the records as direct children of <root>. An unknown id
// answers an empty <root/>. Texts are XML-escaped.

#include "tests/fakes/FakePeer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class FakeToolsServer : public FakePeer {
public:
    struct Brand {
        std::string id;
        std::string name;
    };
    struct Price {
        std::string product, price, degree, updateTime, change;
    };

    FakeToolsServer();
    // Stops serving first: the replies read the members.
    ~FakeToolsServer() override { stop(); }

    void setBrands(std::vector<Brand> brands);
    void setPrices(std::string brandId, std::vector<Price> prices);
    // Every later reply is an empty 200 body.
    void setEmptyReplies(bool empty) { m_empty = empty; }

    // A small demo: three brands with a few products each.
    void loadDemo();

private:
    std::mutex m_mutex;
    std::vector<Brand> m_brands;
    std::map<std::string, std::vector<Price>> m_prices;
    std::atomic<bool> m_empty { false };
};

}  // namespace fakes
