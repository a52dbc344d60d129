/*
 * Groups a map of snapshots, a list of journal entries and a checksum text into one record. The
 * containers hold shared pointers, so copying a container copies pointers, and both copies see
 * later changes to a snapshot or entry. The checksum is stored as given: replacing the snapshots
 * or journals through their setters does not recompute it.
 */
#pragma once
// The device identifiers seen so far and their changes.

#include "analytics/CVTField.h"
#include "analytics/CVTRecord.h"

#include <memory>
#include <string_view>

// Named only, which shared_ptr elements allow; code that creates or reads an element needs its
// full header.
class CVTIdJournal;
class CVTIdSnapshot;
namespace ns {
class KeyedUnarchiver;
}

class CVTIdTracking final : public CVTRecord {
public:
    static constexpr const char* kStructName = "IdTracking";
    static constexpr std::string_view kCodingClassName = "CVTIdTracking";

    CVTIdTracking() = default;
    // Every field set, nil object values included; no defaults apply.
    CVTIdTracking(cvt::Map<CVTIdSnapshot>::Value snapshots, cvt::List<CVTIdJournal>::Value journals, cvt::String::Value checksum);

    // Test the optional before use: it is nullopt on a fresh record and after unsetSnapshots().
    const cvt::Map<CVTIdSnapshot>::Value& snapshots() const { return m_snapshots.value; }
    void setSnapshots(cvt::Map<CVTIdSnapshot>::Value value) { m_snapshots.set(std::move(value)); }
    bool snapshotsIsSet() const { return m_snapshots.isSet; }
    void unsetSnapshots() { m_snapshots.unset(); }
    const cvt::List<CVTIdJournal>::Value& journals() const { return m_journals.value; }
    // Replaces the whole list instead of appending; to add an entry, copy the list, extend it and
    // set it again.
    void setJournals(cvt::List<CVTIdJournal>::Value value) { m_journals.set(std::move(value)); }
    bool journalsIsSet() const { return m_journals.isSet; }
    void unsetJournals() { m_journals.unset(); }
    const cvt::String::Value& checksum() const { return m_checksum.value; }
    void setChecksum(cvt::String::Value value) { m_checksum.set(std::move(value)); }
    bool checksumIsSet() const { return m_checksum.isSet; }
    void unsetChecksum() { m_checksum.unset(); }

    void write(apache::thrift::protocol::TProtocol& protocol) const override;
    void read(apache::thrift::protocol::TProtocol& protocol) override;
    std::string description() const override;
    std::string_view structName() const override { return kStructName; }
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    static std::shared_ptr<CVTIdTracking> initWithCoder(ns::KeyedUnarchiver& coder);

    template <class Self, class Visit>
    static void forEachField(Self& self, Visit&& visit)
    {
        visit(self.m_snapshots);
        visit(self.m_journals);
        visit(self.m_checksum);
    }

private:
    cvt::Field<cvt::Map<CVTIdSnapshot>> m_snapshots { 1, "snapshots" };
    // The list keeps its entries in the order given and allows duplicates, whereas the map above
    // iterates by key.
    cvt::Field<cvt::List<CVTIdJournal>> m_journals { 2, "journals" };
    cvt::Field<cvt::String> m_checksum { 3, "checksum" };
};
