/*
 * Nine numbered fields describing an application, each holding a value together with a flag
 * telling whether it was set. A caller either starts from the plain constructor and sets what it
 * knows, or passes all nine values at once. The accessors work on one field, while forEachField
 * walks them in number order for generic code. A new field therefore needs a member, its
 * accessors, a place in the nine-value constructor and a line in forEachField.
 */
#pragma once
// The application that reports.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

namespace ns {
// Named only as a reference parameter below, so the full type isn't needed here.
class KeyedUnarchiver;
}

class CVTAppInfo final : public CVTRecord {
public:
    // The Thrift struct name has no class prefix, whereas the coding class name below keeps it;
    // the two are not interchangeable.
    static constexpr const char* kStructName = "AppInfo";
    static constexpr std::string_view kCodingClassName = "CVTAppInfo";

    CVTAppInfo() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTAppInfo(cvt::String::Value key, cvt::String::Value version, cvt::I32::Value version_index, cvt::String::Value package_name, cvt::Enum::Value sdk_type, cvt::String::Value sdk_version, cvt::String::Value channel, cvt::String::Value wrapper_type, cvt::String::Value wrapper_version);

    // Returns a reference into the record, not a copy: a later setKey shows through it, and it
    // must not outlive the record.
    const cvt::String::Value& key() const { return m_key.value; }
    void setKey(cvt::String::Value value) { m_key.set(std::move(value)); }
    // Tells an absent key from one set to an empty value, which the value alone can't do.
    bool keyIsSet() const { return m_key.isSet; }
    void unsetKey() { m_key.unset(); }
    const cvt::String::Value& version() const { return m_version.value; }
    void setVersion(cvt::String::Value value) { m_version.set(std::move(value)); }
    bool versionIsSet() const { return m_version.isSet; }
    void unsetVersion() { m_version.unset(); }
    // A number kept apart from the version string above; setting one does not update the other.
    const cvt::I32::Value& version_index() const { return m_version_index.value; }
    void setVersion_index(cvt::I32::Value value) { m_version_index.set(std::move(value)); }
    bool version_indexIsSet() const { return m_version_index.isSet; }
    void unsetVersion_index() { m_version_index.unset(); }
    const cvt::String::Value& package_name() const { return m_package_name.value; }
    void setPackage_name(cvt::String::Value value) { m_package_name.set(std::move(value)); }
    bool package_nameIsSet() const { return m_package_name.isSet; }
    void unsetPackage_name() { m_package_name.unset(); }
    // Declared as cvt::Enum rather than cvt::I32, so generic code can tell it from a plain number
    // by the field's type.
    const cvt::Enum::Value& sdk_type() const { return m_sdk_type.value; }
    void setSdk_type(cvt::Enum::Value value) { m_sdk_type.set(std::move(value)); }
    bool sdk_typeIsSet() const { return m_sdk_type.isSet; }
    void unsetSdk_type() { m_sdk_type.unset(); }
    const cvt::String::Value& sdk_version() const { return m_sdk_version.value; }
    void setSdk_version(cvt::String::Value value) { m_sdk_version.set(std::move(value)); }
    bool sdk_versionIsSet() const { return m_sdk_version.isSet; }
    void unsetSdk_version() { m_sdk_version.unset(); }
    const cvt::String::Value& channel() const { return m_channel.value; }
    void setChannel(cvt::String::Value value) { m_channel.set(std::move(value)); }
    bool channelIsSet() const { return m_channel.isSet; }
    void unsetChannel() { m_channel.unset(); }
    const cvt::String::Value& wrapper_type() const { return m_wrapper_type.value; }
    void setWrapper_type(cvt::String::Value value) { m_wrapper_type.set(std::move(value)); }
    bool wrapper_typeIsSet() const { return m_wrapper_type.isSet; }
    void unsetWrapper_type() { m_wrapper_type.unset(); }
    const cvt::String::Value& wrapper_version() const { return m_wrapper_version.value; }
    void setWrapper_version(cvt::String::Value value) { m_wrapper_version.set(std::move(value)); }
    bool wrapper_versionIsSet() const { return m_wrapper_version.isSet; }
    void unsetWrapper_version() { m_wrapper_version.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    // The view points at a static constant, so it stays valid after the record is gone.
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    // Static because it makes the record it returns, unlike read, which fills an existing one.
    static std::shared_ptr<CVTAppInfo> initWithCoder(ns::KeyedUnarchiver& coder);

    // Being a member, it can reach the private fields and hand them out. The visitor is called
    // with several field types, so it has to be generic or overloaded. It is called repeatedly as
    // an lvalue and not forwarded, since a moved-from visitor could not be used again.
    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        // A field left out of this list is invisible to visitors, even though its accessors still
        // work.
        visit(self.m_key);
        visit(self.m_version);
        visit(self.m_version_index);
        visit(self.m_package_name);
        visit(self.m_sdk_type);
        visit(self.m_sdk_version);
        visit(self.m_channel);
        visit(self.m_wrapper_type);
        visit(self.m_wrapper_version);
    }

private:
    // Thrift matches fields by number and type, not by name. Renumbering one, or reusing a number
    // for another meaning, makes peers on the old layout misread or skip it.
    cvt::Field<cvt::String> m_key { 1, "key" };
    cvt::Field<cvt::String> m_version { 2, "version" };
    cvt::Field<cvt::I32> m_version_index { 3, "version_index" };
    cvt::Field<cvt::String> m_package_name { 4, "package_name" };
    cvt::Field<cvt::Enum> m_sdk_type { 5, "sdk_type" };
    cvt::Field<cvt::String> m_sdk_version { 6, "sdk_version" };
    cvt::Field<cvt::String> m_channel { 7, "channel" };
    cvt::Field<cvt::String> m_wrapper_type { 8, "wrapper_type" };
    cvt::Field<cvt::String> m_wrapper_version { 9, "wrapper_version" };
};
