#pragma once
// Price-warning checker stand-in: records that the check was started; it
// fires nothing (tests deliver warnings as local notifications).

#include "shell/PriceWarningService.h"
#include "tests/support/standins/RecordedCalls.h"

class RecordingPriceWarnings : public PriceWarningService {
public:
    void startCheckData() override { calls.record("startCheckData"); }

    RecordedCalls calls { "price warnings" };
};
