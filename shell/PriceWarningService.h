#pragma once
// The price-warning checker: a repeating check that schedules a local
// notification for each fired warning, with the user information
// {"K_M1004_WARNING": warning text, "code": quote}.

class PriceWarningService {
public:
    static constexpr const char* kWarningKey = "K_M1004_WARNING";

    virtual ~PriceWarningService() = default;
    virtual void startCheckData() = 0;
};
