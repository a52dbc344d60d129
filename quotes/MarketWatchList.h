#pragma once
// How the stored watch list (the local database) differs from the codes the
// last watch-list load asked for. A code added on the detail screen counts
// even when another was removed, so the list reloads whenever the codes
// differ as a set, not only when their count does.

class MarketWatchList {
public:
    enum class Change {
        None,
        // Only codes that left the database: the loaded rows can be pruned.
        Removed,
        // A stored code the last load did not ask for: only a load shows it.
        Added,
    };

    static Change changeSinceLoad();
};
