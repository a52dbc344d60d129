/*
 * Keeps settings as one JSON tree addressed by dotted paths. Loading reads the resources folder's
 * settings file, then lays the file named by BRENMOOR_CONFIG over it, collecting problems as text.
 * The typed getters go through value(), which copies a node out under m_mutex, and convert it or
 * give the fallback. set() edits only the tree in memory, so a reload discards its changes.
 */
#include "platform/foundation/Configuration.h"

#include "platform/foundation/ResourcesFolder.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace ns {

namespace {

// Reads a JSON object from a file; a missing file is no problem when
// `optional` is set, anything else unreadable is reported.
Value readObject(const std::string& path, bool optional, std::string& problems)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!optional)
            problems += "cannot read " + path + "\n";
        return Value::object();
    }
    std::stringstream text;
    text << in.rdbuf();
    // A key given twice in one object would silently lose its first value.
    std::vector<std::set<std::string>> keysByObject;
    std::string duplicate;
    // Keeps one key set per object still open, so a parent and its child may use the same key:
    // {"a":1,"b":{"a":2}} passes.
    auto noDuplicates = [&](int, Value::parse_event_t event, Value& parsed) {
        if (event == Value::parse_event_t::object_start)
            keysByObject.emplace_back();
        else if (event == Value::parse_event_t::object_end)
            keysByObject.pop_back();
        else if (event == Value::parse_event_t::key && !keysByObject.back().insert(parsed.get<std::string>()).second
            && duplicate.empty())
            duplicate = parsed.get<std::string>();
        return true;
    };
    Value parsed = Value::parse(text.str(), noDuplicates, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    // With exceptions off, bad JSON comes back as a discarded value, which is no object; an empty
    // file ends up here too.
    if (!parsed.is_object()) {
        problems += "not a JSON object: " + path + "\n";
        return Value::object();
    }
    if (!duplicate.empty()) {
        problems += "duplicate key \"" + duplicate + "\" in " + path + "\n";
        return Value::object();
    }
    return parsed;
}

// An empty path gives the root, and arrays are not entered. The result points into `root`, so it
// holds only while the tree stays unchanged.
const Value* lookup(const Value& root, std::string_view path)
{
    const Value* node = &root;
    while (!path.empty()) {
        std::size_t dot = path.find('.');
        std::string_view part = path.substr(0, dot);
        if (!node->is_object())
            return nullptr;
        auto it = node->find(std::string(part));
        if (it == node->end())
            return nullptr;
        node = &*it;
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return node;
}

}  // namespace

Configuration& Configuration::shared()
{
    static Configuration instance;
    return instance;
}

Configuration::Configuration()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
}

void Configuration::reload()
{
    std::lock_guard lock(m_mutex);
    loadLocked();
}

void Configuration::loadLocked()
{
    m_problems.clear();
    m_root = readObject(resourcesFolder() + "/config/settings.json", true, m_problems);
    // Nested objects merge key by key: {"net":{"tries":5}} over {"net":{"tries":3,"port":80}}
    // keeps port 80. A null removes its key, and a file that failed to load is an empty object,
    // which changes nothing.
    if (const char* path = std::getenv("BRENMOOR_CONFIG"); path && *path)
        m_root.merge_patch(readObject(path, false, m_problems));
}

std::optional<Value> Configuration::value(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    if (const Value* v = lookup(m_root, path))
        return *v;
    return std::nullopt;
}

std::string Configuration::string(std::string_view path, std::string_view fallback) const
{
    auto v = value(path);
    if (v && v->is_string())
        return v->get<std::string>();
    if (v && v->is_number())
        return v->dump();
    return std::string(fallback);
}

long long Configuration::integer(std::string_view path, long long fallback) const
{
    auto v = value(path);
    if (v && v->is_number())
        return v->get<long long>();
    // Reads the leading number, so "12ms" gives 12; text without one gives 0, not the fallback.
    if (v && v->is_string())
        return std::atoll(v->get<std::string>().c_str());
    return fallback;
}

double Configuration::real(std::string_view path, double fallback) const
{
    auto v = value(path);
    if (v && v->is_number())
        return v->get<double>();
    if (v && v->is_string())
        return std::atof(v->get<std::string>().c_str());
    return fallback;
}

bool Configuration::boolean(std::string_view path, bool fallback) const
{
    auto v = value(path);
    if (v && v->is_boolean())
        return v->get<bool>();
    // Compared as a double, so that 0.5 counts as true instead of being cut to 0 first.
    if (v && v->is_number())
        return v->get<double>() != 0;
    return fallback;
}

void Configuration::set(std::string_view path, Value value)
{
    std::lock_guard lock(m_mutex);
    Value* node = &m_root;
    while (true) {
        std::size_t dot = path.find('.');
        std::string part(path.substr(0, dot));
        // A value in the way of the path is replaced by an object: setting "a.b" to 1 in {"a":5}
        // gives {"a":{"b":1}}.
        if (!node->is_object())
            *node = Value::object();
        if (dot == std::string_view::npos) {
            (*node)[part] = std::move(value);
            return;
        }
        node = &(*node)[part];
        path = path.substr(dot + 1);
    }
}

// Covers the latest load only, one line per problem; empty when there was none.
std::string Configuration::loadProblems() const
{
    std::lock_guard lock(m_mutex);
    return m_problems;
}

}  // namespace ns
