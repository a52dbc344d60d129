#pragma once
// The system's in-app store sheet for one product. There is no in-app store
// here, so the sheet is unavailable and callers open the store's web page
// through the URL opener; tests make it available to walk the other road.
// Presenting records the item identifier, and finish() stands for the user
// closing it. Main thread only.

#include <functional>
#include <optional>
#include <string>

namespace svc {

class StoreProductSheet {
public:
    static StoreProductSheet& shared();
    // Tests: unavailable again, nothing presented.
    static void resetShared();

    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }

    void present(std::string itemIdentifier, std::function<void()> finished);
    const std::optional<std::string>& presentedItem() const { return m_presented; }
    void finish();

private:
    bool m_available { false };
    std::optional<std::string> m_presented;
    std::function<void()> m_finished;
};

}  // namespace svc
