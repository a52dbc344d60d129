/*
 * Looks up a country or region name in a fixed table and returns the file name of its flag image.
 * The table is filled on the first lookup and only read after that, so lookups share no changing
 * state.
 */
#include "quotes/M1005Constant.h"

#include "platform/foundation/SharedInstance.h"

#include <map>

namespace {

const std::map<std::string, std::string, std::less<>>& flagTable()
{
    // The std::less<> comparator lets find take a string_view directly, with no temporary
    // std::string. The values carry no extension, because imageNameWihtCountry appends ".png"; a
    // new entry must follow that form.
    static const std::map<std::string, std::string, std::less<>> table {
        { "安哥拉", "angola" },
        { "澳大利亚", "australia" },
        { "奥地利", "austria" },
        { "比利时", "belgium" },
        { "巴西", "brazil" },
        { "加拿大", "canada" },
        { "智利", "chile" },
        { "中国", "china" },
        { "丹麦", "danish" },
        { "欧元区", "european_union" },
        { "法国", "french" },
        { "德国", "germany" },
        { "希腊", "greece" },
        { "香港", "hong_kong" },
        { "印度", "indea" },
        { "印尼", "indonesia" },
        { "伊朗", "iran" },
        { "伊拉克", "iraq" },
        { "以色列", "israel" },
        { "意大利", "italy" },
        { "日本", "japan" },
        { "韩国", "korea_south" },
        { "科威特", "kuwait" },
        { "利比亚", "libya" },
        { "新西兰", "new_zealand" },
        { "挪威", "norway" },
        { "OECD", "oecd" },
        { "葡萄牙", "portugal" },
        { "俄罗斯", "russia" },
        { "沙特阿拉伯", "saudi_arabia" },
        { "新加坡", "singapore" },
        { "南非", "south_africa" },
        { "西班牙", "spain" },
        { "瑞典", "sweden" },
        { "瑞士", "switzerland" },
        { "叙利亚", "syria" },
        { "台湾", "taiwan" },
        { "泰国", "thailand" },
        { "爱尔兰", "irish" },
        { "英国", "uk" },
        { "乌克兰", "ukraine" },
        { "美国", "usa" },
        { "委内瑞拉", "venezuela" },
        { "墨西哥", "mexicanos" },
        { "冰岛", "iceland" },
        { "土尔其", "turkey" },
        { "越南", "vietnam" },
        { "斯洛伐克", "slovak" },
    };
    return table;
}

ns::SharedInstance<M1005Constant> s_sharedM1005Constant;

}  // namespace

std::shared_ptr<M1005Constant> M1005Constant::manager() { return s_sharedM1005Constant.get(); }

std::string M1005Constant::imageNameWihtCountry(std::string_view country) const
{
    const auto& table = flagTable();
    auto found = table.find(country);
    // The match is exact, byte for byte: "日本" gives "japan.png", while an empty name, a stray
    // space or another spelling of the country gives "".
    return found == table.end() ? std::string() : found->second + ".png";
}
