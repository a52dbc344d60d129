#pragma once
// Objects that can be written to and read from a keyed archive.
//
// A codable class derives from Coding and provides, besides the overrides:
//   static constexpr std::string_view kCodingClassName = "Name";
//   static std::shared_ptr<Name> initWithCoder(ns::KeyedUnarchiver& coder);
// initWithCoder returns nullptr (after coder.failWithError) when the archive
// does not hold a usable object. The class name is stored with the object
// and checked before decoding: a reader names the classes it accepts.

#include <string_view>

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
public:
    virtual ~Coding() = default;
    virtual std::string_view codingClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

}  // namespace ns
