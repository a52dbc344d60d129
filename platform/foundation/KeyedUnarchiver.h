#pragma once
// Reads a keyed archive written by KeyedArchiver.
//
// Decoding is checked: a reader names the classes it accepts, and an object
// stored under any other class name is an error, found before any of its
// code runs. Every failure (a malformed archive, a refused class, a value of
// the wrong kind) is recorded as the first error; later decode calls then
// give empty results, and the object being decoded must not be used.
// A missing key is no error: it decodes as 0, "", false, empty or nullptr.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class KeyedUnarchiver {
public:
    // The root object (KeyedArchiver::archivedData) when it is a T.
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const Data& data, ErrorOut error = nullptr)
    {
        KeyedUnarchiver coder(data);
        auto object = coder.decodeObjectOfClass<T>(kRootKey);
        return coder.finish(object != nullptr, error) ? object : nullptr;
    }
    // The root value (KeyedArchiver::archivedData of a Value).
    static std::optional<Value> unarchivedValue(const Data& data, ErrorOut error = nullptr);

    explicit KeyedUnarchiver(const Data& data);

    bool containsValueForKey(std::string_view key) const;
    Value decodeValue(std::string_view key);  // null when absent
    std::string decodeString(std::string_view key);
    long long decodeInt64(std::string_view key);  // numbers of any kind convert
    double decodeDouble(std::string_view key);
    bool decodeBool(std::string_view key);
    Data decodeData(std::string_view key);

    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(std::string_view key)
    {
        return decodeObjectOfClasses<T, T>(key);
    }
    // An object of one of the classes Ts, all derived from Base.
    template <class Base, class... Ts>
    std::shared_ptr<Base> decodeObjectOfClasses(std::string_view key)
    {
        return std::dynamic_pointer_cast<Base>(decodeObjectAt(key, candidates<Ts...>()));
    }
    // A list written by KeyedArchiver::encodeObjects; one refused element
    // fails the whole list.
    template <class T>
    std::vector<std::shared_ptr<T>> decodeObjectsOfClass(std::string_view key)
    {
        std::vector<std::shared_ptr<T>> objects;
        for (auto& object : decodeObjectListAt(key, candidates<T>()))
            objects.push_back(std::dynamic_pointer_cast<T>(object));
        return objects;
    }

    // Records a failure; the first one is kept.
    void failWithError(Error error);
    bool failed() const { return m_error.has_value(); }
    const std::optional<Error>& error() const { return m_error; }

    static constexpr const char* kRootKey = "root";
    static constexpr long kReadCorruptError = 4864;

private:
    struct Candidate {
        std::string_view name;
        std::function<std::shared_ptr<Coding>(KeyedUnarchiver&)> make;
    };

    template <class... Ts>
    static std::vector<Candidate> candidates()
    {
        return { Candidate { Ts::kCodingClassName, [](KeyedUnarchiver& c) -> std::shared_ptr<Coding> { return Ts::initWithCoder(c); } }... };
    }

    const Value* itemAt(std::string_view key, const char* tag);
    const Value* plainValueAt(std::string_view key);
    std::shared_ptr<Coding> decodeObjectAt(std::string_view key, const std::vector<Candidate>& accepted);
    std::vector<std::shared_ptr<Coding>> decodeObjectListAt(std::string_view key, const std::vector<Candidate>& accepted);
    std::shared_ptr<Coding> decodeItem(const Value& item, std::string_view key, const std::vector<Candidate>& accepted);
    // True when decoding succeeded; otherwise stores the error.
    bool finish(bool decoded, ErrorOut error);

    Value m_top = Value::object();
    const Value* m_current { &m_top };
    std::optional<Error> m_error;
};

}  // namespace ns
