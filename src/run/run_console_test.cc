// The run's console: which lines a quiet run keeps, where the log goes, and that every
// operation still reaches the system.

#include "run/run_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "memory_platform.h"
#include "test_platform.h"

namespace kestrune {
namespace {

using testing::MemoryPlatform;
using testing::TestPlatform;

using Lines = std::vector<std::string>;

// These tests put a RunConsole over a TestPlatform, which records what arrives, and compare those
// records with the calls made. The first two cover the log: the prefix test with the quiet filter,
// then the move to standard error. The last is one long sequence over files kept in a
// MemoryPlatform, where later steps depend on the files and handles left by earlier ones, so its
// calls cannot be reordered freely.
TEST(RunConsoleTest, QuietKeepsWarningsAndFatalMessagesOnly) {
  const struct {
    std::string line;
    bool kept;
  } rows[] = {
      {"Kestrune 1.0.0, the file announcer (Linux Version)", false},
      {" - Working with query file qiv.que", false},
      {" - .bsy flag found, waiting ... (remain 5 min).", false},
      {" - Preview: nothing marked.", false},
      {"Kestrune end its not easy work.", false},
      {" ? Header not found.", true},
      {" ? Unknown method date on keyword \"SortAreasBy\"", true},
      {"? Unknown keyword on string 3", true},
      {" ! Config not found.", true},
      {"?Unknown", false},
      {"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsWarningOrFatalLine(row.line), row.kept) << row.line;
  }

  TestPlatform system;
  // The switches stand in the order quiet, toStandardError.
  RunConsole console(system, ConsoleMode{true, false});
  console.WriteConsoleLine(" - Reading .que file.");
  console.WriteConsoleLine(" ? Footer not found.");
  // Neither fatal line begins with a warning prefix, so finding both in the record shows that
  // WriteFatalLine does not filter.
  console.WriteFatalLine("QIV/tz sourcefile not found");
  console.WriteFatalLine("Exiting with errorlevel 2");
  console.WriteErrorLine("Run-time error 5: Input/output error");
  EXPECT_EQ(system.consoleLines, (Lines{" ? Footer not found.", "QIV/tz sourcefile not found",
                                        "Exiting with errorlevel 2"}));
  EXPECT_EQ(system.errorLines, Lines{"Run-time error 5: Input/output error"});
}

TEST(RunConsoleTest, LogOnStandardErrorLeavesStandardOutputAlone) {
  TestPlatform system;
  // Quiet is off here, so the plain progress line must survive and only its stream changes.
  RunConsole console(system, ConsoleMode{false, true});
  console.WriteConsoleLine(" - Reading .que file.");
  console.WriteFatalLine("Exiting with errorlevel 3");
  console.WriteErrorLine("Run-time error 5: Input/output error");
  EXPECT_TRUE(system.consoleLines.empty());
  EXPECT_EQ(system.errorLines, (Lines{" - Reading .que file.", "Exiting with errorlevel 3",
                                      "Run-time error 5: Input/output error"}));
}

// Every operation reaches the system, or an interrupt would not clean up, write-back hints
// would be lost and the clock would be another.
TEST(RunConsoleTest, EveryOperationReachesTheSystem) {
  MemoryPlatform memory;
  TestPlatform system(memory);
  // Both switches are on to show that they touch the log alone and leave the other operations as
  // they are.
  RunConsole console(system, ConsoleMode{true, true});
  console.RemoveOnInterrupt("qiv.bsy");
  console.RemoveOnInterrupt("qiv.que.kestrune-1");
  // Two names were registered and one is withdrawn, so the single name left proves that both kinds
  // of call arrived.
  console.KeepOnInterrupt("qiv.bsy");
  EXPECT_EQ(system.removedOnInterrupt, std::set<std::string>{"qiv.que.kestrune-1"});
  {
    // The guard works through the console: its constructor must raise the system's count to 1, and
    // the end of the block must bring it back to 0.
    InterruptsHeld held(console);
    EXPECT_EQ(system.interruptsHeld, 1);
  }
  EXPECT_EQ(system.interruptsHeld, 0);
  EXPECT_EQ(console.LocalTimeNow().year, system.LocalTimeNow().year);
  EXPECT_EQ(console.ComparableName("Qiv.que"), system.ComparableName("Qiv.que"));

  FileHandle file = 0;
  ASSERT_EQ(console.CreateExclusive("a.txt", file), 0);
  ASSERT_EQ(console.Write(file, "abc", 3), 0);
  // Overwrites the middle of "abc", giving "aBc": the size stays 3, and the reads further down
  // from offset 1 expect "Bc".
  ASSERT_EQ(console.WriteAt(file, 1, "B", 1), 0);
  console.StartWriteBack(file);
  ASSERT_EQ(console.Sync(file), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(console.SizeOf(file, size), 0);
  EXPECT_EQ(size, 3u);
  FileIdentity identity;
  ASSERT_EQ(console.IdentifyFile(file, identity), 0);
  ASSERT_EQ(console.Close(file), 0);
  EXPECT_EQ(system.writeBackHints, 1);
  ASSERT_EQ(console.OpenStandardOutput(file), 0);
  ASSERT_EQ(console.Write(file, "out", 3), 0);
  ASSERT_EQ(console.Close(file), 0);
  EXPECT_EQ(system.standardOutput, "out");
  std::string temporary;
  // From here `file` is the open temporary file; it receives the owner and permissions of a.txt
  // before it is closed and renamed.
  ASSERT_EQ(console.CreateTemporaryBeside("a.txt", file, temporary), 0);
  FileHandle original = 0;
  ASSERT_EQ(console.OpenForReading("a.txt", original), 0);
  ASSERT_EQ(console.CopyOwnerAndPermissions(original, file), 0);
  ASSERT_EQ(console.Close(original), 0);
  ASSERT_EQ(console.Close(file), 0);
  // The rename uses up the temporary name, which leaves a.txt and b.txt as the only files.
  ASSERT_EQ(console.Replace(temporary, "b.txt"), 0);
  ASSERT_EQ(console.SyncDirectoryOf("b.txt"), 0);
  std::string target;
  ASSERT_EQ(console.ResolveLinks("a.txt", target), 0);
  ASSERT_EQ(console.IdentifyName(target, identity), 0);
  // Both ways of opening for reading must yield the same bytes.
  for (const bool regular : {false, true}) {
    ASSERT_EQ(regular ? console.OpenRegularForReading("a.txt", file)
                      : console.OpenForReading("a.txt", file),
              0);
    char buffer[8];
    std::size_t got = 0;
    // Only two bytes follow offset 1, so the 8-byte request succeeds with `got` at 2.
    ASSERT_EQ(console.ReadAt(file, 1, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "Bc");
    ASSERT_EQ(console.Close(file), 0);
  }
  ASSERT_EQ(console.OpenForUpdate("a.txt", file), 0);
  ASSERT_EQ(console.Close(file), 0);
  // b.txt exists already from the rename, so this call takes the replacing side.
  ASSERT_EQ(console.CreateOrReplace("b.txt", file), 0);
  ASSERT_EQ(console.Close(file), 0);
  ASSERT_EQ(console.Delete("b.txt"), 0);
  ASSERT_EQ(console.Delete("a.txt"), 0);
  // An empty store also shows that no temporary file stayed behind.
  EXPECT_TRUE(memory.files.empty());
  // The name is already gone, so this deletion yields an error number whose text can be compared
  // on both sides.
  const int missing = console.Delete("b.txt");
  EXPECT_EQ(console.ErrorText(missing), system.ErrorText(missing));
  EXPECT_TRUE(console.IsAlreadyExists(EEXIST));
  console.Sleep(60000);
  EXPECT_EQ(system.sleeps, std::vector<unsigned>{60000});
  EXPECT_EQ(console.VersionSuffix(), system.VersionSuffix());
  // The calls that return an error number add up to 32, with the three calls in the loop counted
  // twice and the failing last Delete included. A file call added to this test changes the sum.
  EXPECT_EQ(system.fileOperations, 32);
}

}  // namespace
}  // namespace kestrune
