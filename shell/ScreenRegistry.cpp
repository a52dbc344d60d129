/*
 * Keeps named screen factories in one list and builds a new screen per request. Start-up code
 * fills the list through add; make looks the name up with find and runs its factory, logging when
 * no screen results.
 */
#include "shell/ScreenRegistry.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/ViewController.h"

ScreenRegistry& ScreenRegistry::shared()
{
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::add(std::string name, std::string wayIn, Factory make)
{
    ns::requireMainThread();
    Entry entry { std::move(name), std::move(wayIn), std::move(make) };
    for (Entry& existing : m_entries)
        if (existing.name == entry.name) {
            existing = std::move(entry);
            return;
        }
    // Growing the vector can move its entries, so a pointer from find must not be kept across an
    // add.
    m_entries.push_back(std::move(entry));
}

const ScreenRegistry::Entry* ScreenRegistry::find(const std::string& name) const
{
    ns::requireMainThread();
    for (const Entry& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::shared_ptr<ui::ViewController> ScreenRegistry::make(const std::string& name) const
{
    const Entry* entry = find(name);
    std::shared_ptr<ui::ViewController> screen = entry && entry->make ? entry->make() : nullptr;
    if (!screen)
        ns::logf("ScreenRegistry: no screen named %@", name);
    return screen;
}
