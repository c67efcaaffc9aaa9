/*
 * Tests the import progress display. FormatProgressLine turns one snapshot of figures into a
 * status line, and ImportProgress decides when to draw that line on a console. ManualClock stands
 * in for the clock, so each test decides when time passes. Every test collects output in one
 * string through a Console marked as a terminal or not. On a terminal the line is redrawn in place
 * with a carriage return and an erase-to-end sequence, and a warning erases it first. Elsewhere
 * only warnings appear.
 */
#include "app/import_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvel::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct LineCase {
  ProgressFigures figures;
  std::string line;
};

// Row one: 100 of 300 MB is 33%. 100 MB in 4.0 s is 25.0 MB/s, and 200 MB left at that rate is 8
// s, "0:08". Row three: 99999 MB left at 1.0 MB/s is 99999 s, shown as 27:46:39. With no total
// there is no percent and no time left. Done beyond the total shows 100%.
const LineCase kLineCases[] = {
    {{"/srv/box", 100000000, 300000000, 40213, 40210, 4.0},
     "100.0 of 300.0 MB (33%), 40213 recognized, 40210 imported, 25.0 MB/s, 0:08 left  /srv/box"},
    {{"stdin", 1500000, std::nullopt, 3, 2, 0.5}, "1.5 MB, 3 recognized, 2 imported, 3.0 MB/s  stdin"},
    {{"big", 1000000, 100000000000, 1, 0, 1.0},
     "1.0 of 100000.0 MB (0%), 1 recognized, 0 imported, 1.0 MB/s, 27:46:39 left  big"},
    // Nothing measured yet: no rate and no time left.
    {{"f", 0, 10, 0, 0, 0.0}, "0.0 of 0.0 MB (0%), 0 recognized, 0 imported  f"},
    {{"f", 2000000, 1000000, 5, 5, 1.0}, "2.0 of 1.0 MB (100%), 5 recognized, 5 imported, 2.0 MB/s  f"},
    {{"empty", 0, 0, 0, 0, 1.0}, "0.0 of 0.0 MB (100%), 0 recognized, 0 imported  empty"},
    // A name cannot steer the terminal.
    {{"a\nb\x1b[2J", 0, std::nullopt, 0, 0, 0.0}, "0.0 MB, 0 recognized, 0 imported  a?b?[2J"},
};

TEST(FormatProgressLine, Table) {
  for (const LineCase& c : kLineCases) EXPECT_EQ(FormatProgressLine(c.figures), c.line);
}

// A clock the test moves by hand.
class ManualClock {
 public:
  // The returned function reads now_ on every call, so later Advance calls take effect. The
  // ManualClock must outlive any ImportProgress given this function.
  ImportProgress::Clock Function() {
    return [this] { return now_; };
  }
  void Advance(milliseconds step) { now_ += step; }

 private:
  Clock::time_point now_{};
};

// What a progress object on a terminal of 80 columns (or on a file) writes.
class ImportProgressTest : public ::testing::Test {
 protected:
  std::string written_;
  // Both consoles write into written_; true marks the terminal one.
  Console terminal_{&written_, true};
  Console file_{&written_, false};
  ManualClock clock_;
};

// Timeline: at 100 ms nothing is drawn. At 250 ms the first line appears, with 1 MB in 0.25 s
// giving 4.0 MB/s. At 350 ms it is not redrawn, and at 600 ms it is.
TEST_F(ImportProgressTest, DrawsInPlaceAtMostEveryIntervalOnATerminal) {
  {
    ImportProgress progress(terminal_, clock_.Function());
    progress.StartInput("box", 2000000);
    clock_.Advance(milliseconds(100));
    progress.Update(1000, 1, 1);
    EXPECT_EQ(written_, "") << "a short import draws nothing";
    clock_.Advance(milliseconds(150));
    progress.Update(1000000, 2, 2);
    const std::string first = "\r1.0 of 2.0 MB (50%), 2 recognized, 2 imported, 4.0 MB/s, 0:00 left  box\x1b[K";
    EXPECT_EQ(written_, first);
    clock_.Advance(milliseconds(100));
    progress.Update(1500000, 3, 3);
    EXPECT_EQ(written_, first) << "redrawn at most every " << ImportProgress::kInterval.count() << " ms";
    progress.Warn("box: something");
    // The warning first erases the drawn line, then stands on its own line.
    EXPECT_EQ(written_, first + "\r\x1b[Ktarnvel import: box: something\r\n");
    written_.clear();
    // After Warn nothing is drawn, so Clear has nothing to erase.
    progress.Clear();
    EXPECT_EQ(written_, "") << "nothing shown, nothing cleared";
    clock_.Advance(milliseconds(250));
    progress.Update(2000000, 4, 4);
    EXPECT_TRUE(written_.starts_with("\r2.0 of 2.0 MB (100%)")) << written_;
    written_.clear();
  }
  // The destructor erases the line that was drawn last.
  EXPECT_EQ(written_, "\r\x1b[K") << "the line goes with the object";
}

TEST_F(ImportProgressTest, LineIsCutToTheTerminalWidth) {
  ImportProgress progress(terminal_, clock_.Function());
  progress.StartInput(std::string(200, 'n'), std::nullopt);
  clock_.Advance(milliseconds(300));
  progress.Update(1, 0, 0);
  // 80 columns: 79 characters between the return and the erase.
  EXPECT_EQ(written_.size(), 1 + 79 + 3);
}

// On a file no line is drawn or cleared at any time. The warning is written without an erase
// sequence.
TEST_F(ImportProgressTest, NothingButWarningsWhenNotATerminal) {
  {
    ImportProgress progress(file_, clock_.Function());
    progress.StartInput("box", 10);
    clock_.Advance(milliseconds(1000));
    progress.Update(5, 1, 1);
    progress.Clear();
    EXPECT_EQ(written_, "");
    progress.Warn("box: something");
  }
  EXPECT_EQ(written_, "tarnvel import: box: something\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
