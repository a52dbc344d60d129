/*
 * Turns a response into text through a temporary dictionary, where numbers equal to 0 and empty
 * optionals are left out.
 */
#include "social/CVSocialResponseEntity.h"

#include "platform/foundation/Value.h"

std::string CVSocialResponseEntity::description() const
{
    ns::Value fields = ns::Value::object();
    if (responseCode != 0)
        fields["responseCode"] = responseCode;
    // The replace handler puts a substitute character for invalid UTF-8, where the default dump
    // would throw.
    if (data)
        fields["data"] = ns::Value::parse(data->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (message)
        fields["message"] = *message;
    if (responseType != 0)
        fields["responseType"] = responseType;
    if (viewControllerType != 0)
        fields["viewControllerType"] = viewControllerType;
    if (error)
        fields["error"] = error->localizedDescription();
    return ns::description(fields);
}
