#pragma once
// Reads the flat record lists the tools and news XML servers publish: the
// root's first child with the record name, then every later sibling in
// document order, each becoming a string dictionary of the named child
// elements' texts (taken as written; a missing child reads as "").
// A reply without a root element logs "upfirstXmlParser: ..." and gives an
// empty list.

#include "platform/foundation/ValueFwd.h"

#include <string>
#include <string_view>
#include <vector>

namespace XmlRecordList {

std::vector<ns::Value> read(std::string_view xml, std::string_view recordName,
    const std::vector<std::string>& keys);

}  // namespace XmlRecordList
