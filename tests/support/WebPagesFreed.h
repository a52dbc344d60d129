#pragma once
// The end of a web test: its views go, and the pages they showed with
// them. A view's page is freed on the making thread some time after the
// view goes, and the next test in the process may count the pages alive,
// so the fixture waits for them here.

#include "platform/web/WebPage.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// Lets go of what holds the test's pages (its web views and the windows
// they are in), then runs the main loop until the making thread has freed
// every page. Generous: a page of megabytes on a loaded machine takes
// seconds to free; a page still alive after that was kept by something.
template <typename... Holders>
void letGoOfWebPages(std::shared_ptr<Holders>&... holders)
{
    (holders.reset(), ...);
    EXPECT_TRUE(waitFor([] { return ui::WebPage::alive() == 0; }, 60))
        << ui::WebPage::alive() << " web pages alive after the test";
}

}  // namespace testsupport
