// A quote row: its figures and colours for the row cases a list meets, and
// the pushed quotes of its own code with the half-second flash.
#include "quotes/MarketCell.h"

#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Label.h"
#include "quotes/PatternLabel.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using ui::Color;
// Red marks a figure above the previous close, green one below it and white one equal to it, the
// colours usual on Chinese markets.
const Color kRed = Color::red();
const Color kGreen = Color::green();
const Color kWhite = Color::white();

// The seven texts of a row as one value, so a test compares the whole row at once and a stale
// label cannot go unnoticed.
struct Shown {
    std::string last, upDown, rate, open, high, low, lastClose;
    bool operator==(const Shown&) const = default;
};
// GoogleTest uses this operator to print both rows when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << s.last << " " << s.upDown << " " << s.rate << " " << s.open << " " << s.high << " " << s.low << " "
               << s.lastClose;
}
// The previous close has no colour here, being the figure the others are measured against.
struct Colours {
    Color last, upDown, rate, open, high, low;
    bool operator==(const Colours&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colours& c)
{
    return out << c.last << " " << c.upDown << " " << c.rate << " " << c.open << " " << c.high << " " << c.low;
}

class MarketCellTest : public testsupport::MainLoopTest {
protected:
    static Shown shown(const MarketCell& cell)
    {
        return { cell.lastLabel()->text(), cell.upDownLabel()->text(), cell.upDownRateLabel()->text(),
                 cell.openLabel()->text(), cell.highLabel()->text(), cell.lowLabel()->text(),
                 cell.lastCloseLabel()->text() };
    }
    static Colours colours(const MarketCell& cell)
    {
        return { cell.lastLabel()->textColor(), cell.upDownLabel()->textColor(), cell.upDownRateLabel()->textColor(),
                 cell.openLabel()->textColor(), cell.highLabel()->textColor(), cell.lowLabel()->textColor() };
    }
    // The name of the flash picture behind the last price, or an empty text when there is none, so
    // "no flash" can be compared like any name.
    static std::string pattern(const MarketCell& cell)
    {
        const ui::Image& image = cell.lastLabel()->patternImage();
        return image.isNull() ? "" : image.name();
    }
    // Posts a list of one quote as the quote manager's own notification. The rows have handled it
    // when post() returns, so tests read the labels without running the loop.
    static void push(const ns::Value& quote)
    {
        ns::NotificationCenter::defaultCenter().post(
            AFUdpManager::quotesNotification(AFUdpManager::kNotifList, nullptr, { AFQuote::fromValue(quote) }));
    }

    std::shared_ptr<MarketCell> makeCell(const ns::Value& quote)
    {
        auto cell = MarketCell::loadFromLayout();
        EXPECT_TRUE(cell);
        // The row is set up first and filled second; afterwards it also answers pushes for the
        // code it was given.
        cell->initCell();
        cell->initData(AFQuote::fromValue(quote));
        return cell;
    }

    // Flashes end by this clock, so half a second passes only when a test advances it.
    ns::ScopedVirtualClock clock;
    // The previous close of 99.50 is the base for the push tests: their pushes leave it out, so
    // changes are worked out from this value.
    const ns::Value gold { { "Code", "AU" }, { "Name", "黄金T+D" }, { "Last", "100.20" }, { "Open", "99.80" },
                           { "High", "100.50" }, { "Low", "99.50" }, { "LastClose", "99.50" }, { "Decimal", "2" } };
};

TEST_F(MarketCellTest, RowCasesShowTheirFiguresAndColours)
{
    struct Case {
        const char* what;
        ns::Value quote;
        Shown shown;
        Colours colours;
        const char* format;
    };
    // In the first case 100.20 - 99.50 = 0.70, and 0.70 / 99.50 is 0.70%; the open of 99.00 is
    // green though the last price is red. A missing close counts as 0, which leaves no base for a
    // change. A missing last price also shows no change, yet is green because 0 is below 99.50.
    // Digit counts are limited to 8, so "400" gives "%.8f", and text that is no number gives
    // "%.0f".
    const Case cases[] = {
        { "up: every price against the previous close on its own",
            { { "Last", "100.20" }, { "Open", "99.00" }, { "High", "100.50" }, { "Low", "99.50" },
                { "LastClose", "99.50" }, { "Decimal", "2" } },
            { "100.20", "0.70", "0.70%", "99.00", "100.50", "99.50", "99.50" },
            { kRed, kRed, kRed, kGreen, kRed, kWhite }, "%.2f" },
        { "down",
            { { "Last", "1790.5" }, { "Open", "1800.0" }, { "High", "1801.0" }, { "Low", "1788.0" },
                { "LastClose", "1800.0" }, { "Decimal", "1" } },
            { "1790.5", "-9.5", "-0.53%", "1800.0", "1801.0", "1788.0", "1800.0" },
            { kGreen, kGreen, kGreen, kWhite, kRed, kGreen }, "%.1f" },
        { "flat",
            { { "Last", "6.3520" }, { "Open", "6.3520" }, { "High", "6.3520" }, { "Low", "6.3520" },
                { "LastClose", "6.3520" }, { "Decimal", "4" } },
            { "6.3520", "0.0000", "0.00%", "6.3520", "6.3520", "6.3520", "6.3520" },
            { kWhite, kWhite, kWhite, kWhite, kWhite, kWhite }, "%.4f" },
        { "no previous close: no change, every positive figure red",
            { { "Last", "12.5" }, { "Open", "12" }, { "High", "13" }, { "Low", "0" }, { "Decimal", "2" } },
            { "12.50", "0.00", "0.00%", "12.00", "13.00", "0.00", "0.00" }, { kRed, kRed, kRed, kRed, kRed, kWhite },
            "%.2f" },
        { "previous close 0", { { "Last", "3" }, { "LastClose", "0" }, { "Decimal", "0" } },
            { "3", "0", "0.00%", "0", "0", "0", "0" }, { kRed, kRed, kRed, kWhite, kWhite, kWhite }, "%.0f" },
        { "no last price: no change, below the close",
            { { "LastClose", "99.50" }, { "Open", "99.50" }, { "Decimal", "2" } },
            { "0.00", "0.00", "0.00%", "99.50", "0.00", "0.00", "99.50" },
            { kGreen, kGreen, kGreen, kWhite, kGreen, kGreen }, "%.2f" },
        { "numbers instead of texts",
            { { "Last", 3.5 }, { "Open", 3 }, { "High", 4 }, { "Low", 3 }, { "LastClose", 3.5 }, { "Decimal", 3 } },
            { "3.500", "0.000", "0.00%", "3.000", "4.000", "3.000", "3.500" },
            { kWhite, kWhite, kWhite, kGreen, kRed, kGreen }, "%.3f" },
        { "a format in place of the digit count is not a format",
            { { "Last", "1.25" }, { "LastClose", "1.25" }, { "Decimal", "%s%s%n" } },
            { "1", "0", "0.00%", "0", "0", "0", "1" }, { kWhite, kWhite, kWhite, kGreen, kGreen, kGreen }, "%.0f" },
        { "too many digits are cut", { { "Last", "1" }, { "LastClose", "1" }, { "Decimal", "400" } },
            { "1.00000000", "0.00000000", "0.00%", "0.00000000", "0.00000000", "0.00000000", "1.00000000" },
            { kWhite, kWhite, kWhite, kGreen, kGreen, kGreen }, "%.8f" },
        { "an empty quote", ns::Value::object(), { "0", "0", "0.00%", "0", "0", "0", "0" },
            { kWhite, kWhite, kWhite, kWhite, kWhite, kWhite }, "%.0f" },
        { "values of the wrong kind read as 0",
            { { "Name", true }, { "Last", ns::Value::array({ 1 }) }, { "High", { { "a", 1 } } }, { "Low", nullptr },
                { "LastClose", "abc" }, { "Decimal", ns::Value::array() } },
            { "0", "0", "0.00%", "0", "0", "0", "0" }, { kWhite, kWhite, kWhite, kWhite, kWhite, kWhite }, "%.0f" },
    };
    // One cell shows them all in turn, as a reused row does.
    auto cell = makeCell(gold);
    // As the cell is reused, every case must also overwrite what the one before left behind, such
    // as colours or the number format.
    for (const Case& c : cases) {
        cell->initData(AFQuote::fromValue(c.quote));
        EXPECT_EQ(shown(*cell), c.shown) << c.what;
        EXPECT_EQ(colours(*cell), c.colours) << c.what;
        EXPECT_EQ(cell->decimalFormat(), c.format) << c.what;
        // Filling a row does not flash it; only a push does.
        EXPECT_EQ(pattern(*cell), "") << c.what;
    }
    // The last case has true as its name, which is not text and so shows as empty.
    EXPECT_EQ(cell->nameLabel()->text(), "");
    cell->initData(AFQuote::fromValue(gold));
    EXPECT_EQ(cell->nameLabel()->text(), "黄金T+D");
}

TEST_F(MarketCellTest, PushOfItsCodeShowsWhatItCarriesAndFlashesForHalfASecondAfterTheLast)
{
    auto cell = makeCell(gold);
    auto other = makeCell({ { "Code", "AG" }, { "Last", "4000" }, { "LastClose", "4000" }, { "Decimal", "0" } });

    // No "Open" in the push: the open stays (no false 0).
    push({ { "Code", "AU" }, { "Last", "101.00" }, { "High", "101.20" }, { "Low", "99.40" }, { "QuoteTime", "1" } });
    // The change is 101.00 - 99.50 = 1.50, and 1.50 / 99.50 = 1.5075...%, shown as 1.51%. The open
    // keeps its 99.80 and the close its 99.50.
    EXPECT_EQ(shown(*cell), (Shown { "101.00", "1.50", "1.51%", "99.80", "101.20", "99.40", "99.50" }));
    // The last price is white while its background flashes; the other figures take their colours
    // at once.
    EXPECT_EQ(colours(*cell), (Colours { kWhite, kRed, kRed, kRed, kRed, kGreen }));
    EXPECT_EQ(pattern(*cell), "market_up_bg");
    // The direction is kept here during the flash, while the label itself is white.
    EXPECT_EQ(cell->kindColor(), kRed);
    // Another code's row does not move.
    EXPECT_EQ(shown(*other).last, "4000");
    EXPECT_FALSE(other->isFlashing());

    // A second push 0.3 s later keeps the flash until 0.5 s after it.
    ns::RunLoop::main().advance(0.3);
    // 99.00 lies below the close of 99.50, so the picture turns to the falling one. What counts is
    // the close, not the price before.
    push({ { "Code", "AU" }, { "Last", "99.00" }, { "Open", "99.10" } });
    EXPECT_EQ(shown(*cell).last, "99.00");
    EXPECT_EQ(shown(*cell).open, "99.10");
    EXPECT_EQ(shown(*cell).high, "101.20");
    EXPECT_EQ(pattern(*cell), "market_down_bg");
    // Now 0.3 + 0.4 = 0.7 s have passed since the first push. Its reset was due at 0.5 s and would
    // have ended the flash had the second push not replaced it.
    ns::RunLoop::main().advance(0.4);
    EXPECT_TRUE(cell->isFlashing()) << "0.7 s after the first push, 0.4 s after the second";
    EXPECT_EQ(cell->lastLabel()->textColor(), kWhite);
    // This makes 0.5 s after the second push: the picture goes and the last price takes its real
    // colour, green for 99.00.
    ns::RunLoop::main().advance(0.1);
    EXPECT_FALSE(cell->isFlashing());
    EXPECT_EQ(pattern(*cell), "");
    EXPECT_EQ(cell->lastLabel()->textColor(), kGreen);

    // At the previous close: no flash, and the reset still comes.
    push({ { "Code", "AU" }, { "Last", "99.50" } });
    EXPECT_EQ(pattern(*cell), "");
    EXPECT_EQ(cell->lastLabel()->textColor(), kWhite);
    ns::RunLoop::main().advance(0.5);
    EXPECT_FALSE(cell->isFlashing());

    // Pushes without a code, with a code that is no text, or of nothing,
    // change nothing.
    push({ { "Last", "1" } });
    push({ { "Code", 5 }, { "Last", "1" } });
    push(ns::Value());
    // The last price is still that of the push at the close, so none of the three was taken for
    // this row, not even the one with the number 5 as its code.
    EXPECT_EQ(shown(*cell).last, "99.50");
}

TEST_F(MarketCellTest, ReusedRowMatchesOnlyItsNewCodeAndShowsNoOldFlash)
{
    auto cell = makeCell(gold);
    push({ { "Code", "AU" }, { "Last", "102" } });
    ASSERT_TRUE(cell->isFlashing());
    // The row is given a new code in the middle of a flash. The flash has to end within this call,
    // as no time passes before the checks.
    cell->initData(
        AFQuote::fromValue({ { "Code", "AG" }, { "Last", "4000" }, { "LastClose", "3990" }, { "Decimal", "0" } }));
    EXPECT_FALSE(cell->isFlashing());
    EXPECT_EQ(pattern(*cell), "");
    // 4000 is above the new close of 3990, so the colour comes from the new quote and not from the
    // white of the flash.
    EXPECT_EQ(cell->lastLabel()->textColor(), kRed);

    // The old code must no longer match, or a scrolled list would show one product's price in
    // another's row.
    push({ { "Code", "AU" }, { "Last", "103" } });
    EXPECT_EQ(shown(*cell).last, "4000");
    push({ { "Code", "AG" }, { "Last", "3980" } });
    EXPECT_EQ(shown(*cell).last, "3980");
    // 3980 is measured against the 3990 given when the row was refilled, hence the falling
    // picture.
    EXPECT_EQ(pattern(*cell), "market_down_bg");
}

TEST_F(MarketCellTest, ARowThatIsGoneIsNeverCalled)
{
    auto cell = makeCell(gold);
    push({ { "Code", "AU" }, { "Last", "102" } });
    // The test lets go of the row during its flash, so both a later push and the pending reset
    // could still try to reach it. There is nothing to compare afterwards; the test passes if
    // neither touches the destroyed row.
    cell.reset();
    push({ { "Code", "AU" }, { "Last", "103" } });
    ns::RunLoop::main().advance(1);  // the flash reset of the gone row
}

}  // namespace
