#pragma once
// The flag of a country or region as the live flash and the calendar name
// it ("美国", "欧元区", "OECD"): the image name of its flag, or "" for a
// country without one (the row then shows no flag).

#include <memory>
#include <string>
#include <string_view>

class M1005Constant {
public:
    static std::shared_ptr<M1005Constant> manager();

    // "usa.png" for "美国"; "" when the table has no such country.
    std::string imageNameWihtCountry(std::string_view country) const;
};
