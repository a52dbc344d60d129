#pragma once
// The base of every analytics record: a Thrift struct of optional fields
// (see CVTField.h), written and read with a Thrift protocol, archived by key
// and described on one line.
//
// write() and read() pass the protocol's exceptions (apache::thrift::
// TException) to the caller; a read that fails halfway keeps the fields read
// before the failure. toBinary() and fromBinary() wrap both for the binary
// protocol over memory and never throw. Not thread-safe: one thread owns a
// record at a time.

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <string_view>

namespace apache::thrift::protocol {
class TProtocol;
}

class CVTRecord : public ns::Coding {
public:
    virtual void write(apache::thrift::protocol::TProtocol& protocol) const = 0;
    virtual void read(apache::thrift::protocol::TProtocol& protocol) = 0;
    // "Name(field:value,...)" with every field, set or not.
    virtual std::string description() const = 0;
    virtual std::string_view structName() const = 0;

    // The record as a plain binary-protocol struct; nullopt and the error text
    // when writing fails.
    std::optional<std::string> toBinary(std::string* error = nullptr) const;
    // Reads one binary-protocol struct from the bytes into this record.
    // False and the error text on malformed, truncated or oversized input;
    // the fields read before the fault stay. Lengths and counts larger than
    // the input are refused before anything is allocated for them.
    bool fromBinary(std::string_view bytes, std::string* error = nullptr);
};
