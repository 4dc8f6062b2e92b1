// kestrune-collect-bench [-n REPETITIONS] [QUERYFILE...]: times the steps of a run that
// touch the query file, on the real file system, the median of several repetitions per step:
// the one read (ReadQueryFile), OrderAreas, and the marking, once on a copy that is marked in
// place (MarkQueryFile) and once on a copy that is rewritten (RewriteQueryFile). It shows how the
// cost grows with the number of lines. Without files it generates query files of 100,000 and
// 1,000,000 lines into the current directory first.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "config/settings.h"
#include "model/area_order.h"
#include "model/area_table.h"
#include "open_file.h"
#include "platform/platform.h"
#include "query/query_reader.h"
#include "query/query_rewrite.h"
#include "working_set.h"

namespace {

using kestrune::CheckIo;
using kestrune::Platform;
using kestrune::bench::DeleteFile;
using kestrune::bench::ForEachBlock;
using kestrune::bench::IdentityOf;
using kestrune::bench::OpenIn;
using kestrune::bench::WalkedTo;

constexpr int kDefaultRepetitions = 7;
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kDifferent = std::numeric_limits<std::size_t>::max();

struct StepTimes {
  double readQueryFile = 0;
  double orderAreas = 0;
  double markInPlace = 0;  // MarkQueryFile
  double markRewrite = 0;  // RewriteQueryFile, the way of a file that cannot be opened for writing
};

// What the marking did, checked once per file after the timed repetitions.
struct MarkingCheck {
  bool inPlaceKeptIdentity = false;  // the in-place copy is still the same file
  bool rewriteReplaced = false;      // the rewritten copy is a new file
  std::size_t bytesChanged = 0;      // by the in-place marking, against the original
  bool sameBytes = false;            // both ways of marking left the same bytes
};

struct Measurement {
  std::string label;
  std::size_t lines = 0;
  std::uint64_t bytes = 0;
  std::size_t areas = 0;
  std::size_t files = 0;
  std::size_t marks = 0;
  StepTimes median;
  MarkingCheck check;
};

std::size_t CountLines(Platform& platform, const std::string& name) {
  std::size_t lines = 0;
  kestrune::PageBuffer buffer(kBlockSize);
  ForEachBlock(platform, name, buffer, [&](std::string_view block) {
    lines += static_cast<std::size_t>(std::count(block.begin(), block.end(), '\n'));
  });
  return lines;
}

// Copies `from` to `to` and syncs the copy, so that the marking that follows finds no dirty
// pages of the copy left to write.
void CopySynced(Platform& platform, const std::string& from, const std::string& to) {
  const kestrune::File copy = OpenIn(platform, to, kestrune::OpenMode::kCreateOrEmpty);
  kestrune::PageBuffer buffer(kBlockSize);
  ForEachBlock(platform, from, buffer, [&](std::string_view block) {
    CheckIo(copy.Write(block.data(), block.size()), "writing", to);
  });
  CheckIo(copy.Sync(), "syncing", to);
}

// The number of bytes in which the two files differ, or kDifferent when their sizes differ.
std::size_t CountDifferingBytes(Platform& platform, const std::string& a, const std::string& b) {
  kestrune::File other;
  CheckIo(kestrune::OpenToRead(platform, b, other), "opening", b);
  kestrune::PageBuffer buffer(kBlockSize);
  kestrune::PageBuffer otherBuffer(kBlockSize);
  std::uint64_t offset = 0;
  std::size_t differing = 0;
  bool sizesDiffer = false;
  ForEachBlock(platform, a, buffer, [&](std::string_view block) {
    std::size_t got = 0;
    CheckIo(other.ReadAt(offset, otherBuffer.data(), block.size(), got), "reading", b);
    if (got != block.size()) sizesDiffer = true;
    for (std::size_t i = 0; i < std::min(got, block.size()); ++i) {
      if (block[i] != otherBuffer.data()[i]) ++differing;
    }
    offset += block.size();
  });
  std::size_t got = 0;
  CheckIo(other.ReadAt(offset, otherBuffer.data(), 1, got), "reading", b);
  return sizesDiffer || got != 0 ? kDifferent : differing;
}

template <typename Step>
double TimeMilliseconds(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The read and the ordering, as a run does them, on the file itself.
StepTimes CollectOnce(Platform& platform, const std::string& file, Measurement& seen) {
  kestrune::QueryScan scan;
  kestrune::AreaTable table;
  StepTimes times;
  times.readQueryFile =
      TimeMilliseconds([&] { scan = kestrune::ReadQueryFile(platform, file, true); });
  times.orderAreas = TimeMilliseconds([&] {
    table = kestrune::OrderAreas(std::move(scan.areaTable), kestrune::SortMethod::kName, false);
  });
  seen.bytes = std::filesystem::file_size(file);
  seen.marks = scan.marks.size();
  seen.areas = table.areas.size();
  seen.files = 0;
  for (const kestrune::AreaRecord& area : table.areas) seen.files += area.entries.size();
  return times;
}

// Marks a fresh copy of `file` named `copy` as a run does: the copy is read first, then the
// marking alone is timed, in place or by the full rewrite. Says in `sameFile` whether the
// copy kept its identity.
double MarkOnce(Platform& platform, const std::string& file, const std::string& copy, bool rewrite,
                bool& sameFile) {
  CopySynced(platform, file, copy);
  const kestrune::QueryScan scan = kestrune::ReadQueryFile(platform, copy, true);
  const kestrune::FileIdentity before = IdentityOf(platform, copy);
  const double milliseconds = TimeMilliseconds([&] {
    kestrune::FilePlace place = WalkedTo(platform, copy);
    if (rewrite) {
      kestrune::RewriteQueryFile(std::move(place), kestrune::FileAsRead(scan), scan.marks);
    } else {
      kestrune::MarkQueryFile(std::move(place), kestrune::FileAsRead(scan), scan.marks);
    }
  });
  sameFile = before == IdentityOf(platform, copy);
  return milliseconds;
}

// The label of a file in the table: its directory's name and its own, as bench/run.sh keeps
// each working set in a directory of its own.
std::string LabelOf(const std::string& file) {
  const std::filesystem::path path(file);
  return (path.parent_path().filename() / path.filename()).generic_string();
}

Measurement Measure(Platform& platform, const std::string& file, int repetitions) {
  Measurement result;
  result.label = LabelOf(file);
  result.lines = CountLines(platform, file);
  const std::string inPlace = file + ".in-place";
  const std::string rewrite = file + ".rewrite";
  std::vector<double> read, order, markInPlace, markRewrite;
  bool keptIdentity = true;
  bool replaced = true;
  for (int i = 0; i < repetitions; ++i) {
    const StepTimes times = CollectOnce(platform, file, result);
    read.push_back(times.readQueryFile);
    order.push_back(times.orderAreas);
    bool sameFile = false;
    markInPlace.push_back(MarkOnce(platform, file, inPlace, false, sameFile));
    keptIdentity = keptIdentity && sameFile;
    markRewrite.push_back(MarkOnce(platform, file, rewrite, true, sameFile));
    replaced = replaced && !sameFile;
  }
  result.median = {Median(read), Median(order), Median(markInPlace), Median(markRewrite)};
  result.check = {keptIdentity, replaced, CountDifferingBytes(platform, file, inPlace),
                  CountDifferingBytes(platform, inPlace, rewrite) == 0};
  DeleteFile(platform, inPlace);
  DeleteFile(platform, rewrite);
  return result;
}

std::vector<std::string> GenerateDefaultFiles() {
  std::vector<std::string> files;
  for (std::uint32_t lines : {100'000u, 1'000'000u}) {
    const std::string name = "collect-" + std::to_string(lines) + ".que";
    std::printf("generating %s\n", name.c_str());
    kestrune::bench::WriteQueryFile(name, lines);
    files.push_back(name);
  }
  return files;
}

const char* YesNo(bool value) { return value ? "yes" : "NO"; }

void PrintTable(const std::vector<Measurement>& results, int repetitions) {
  std::printf("\nmedian of %d runs, milliseconds; each marking on a fresh copy, synced first\n",
              repetitions);
  std::printf("%-22s %9s %11s %5s %5s %5s %13s %10s %11s %11s %10s\n", "file", "lines", "bytes",
              "areas", "files", "marks", "ReadQueryFile", "OrderAreas", "mark:place", "mark:rewr",
              "read+mark");
  for (const Measurement& m : results) {
    const StepTimes& t = m.median;
    std::printf("%-22s %9zu %11llu %5zu %5zu %5zu %13.2f %10.3f %11.2f %11.2f %10.2f\n",
                m.label.c_str(), m.lines, static_cast<unsigned long long>(m.bytes), m.areas,
                m.files, m.marks, t.readQueryFile, t.orderAreas, t.markInPlace, t.markRewrite,
                t.readQueryFile + t.orderAreas + t.markInPlace);
  }
  std::printf(
      "\nmark:place is MarkQueryFile on the file as generated, in place; mark:rewr the full\n"
      "rewrite of the same file, the way of a file that cannot be opened for writing.\n");
  for (const Measurement& m : results) {
    const MarkingCheck& c = m.check;
    std::printf(
        "  %s: in place kept the file %s, rewrite replaced it %s, bytes changed in place "
        "%s of %zu marks, both ways the same bytes %s\n",
        m.label.c_str(), YesNo(c.inPlaceKeptIdentity), YesNo(c.rewriteReplaced),
        c.bytesChanged == kDifferent ? "(size changed)" : std::to_string(c.bytesChanged).c_str(),
        m.marks, YesNo(c.sameBytes));
  }
  if (results.size() < 2) return;
  const Measurement& small = results.front();
  const Measurement& large = results.back();
  if (small.lines == 0 || large.lines == small.lines) return;
  const double lineFactor = static_cast<double>(large.lines) / static_cast<double>(small.lines);
  const auto growth = [](double a, double b) { return a > 0 ? b / a : 0.0; };
  std::printf("\ngrowth from %zu to %zu lines (%.1fx the lines):\n", small.lines, large.lines,
              lineFactor);
  std::printf("  ReadQueryFile %.2fx, mark:place %.2fx, mark:rewr %.2fx, OrderAreas %.2fx\n",
              growth(small.median.readQueryFile, large.median.readQueryFile),
              growth(small.median.markInPlace, large.median.markInPlace),
              growth(small.median.markRewrite, large.median.markRewrite),
              growth(small.median.orderAreas, large.median.orderAreas));
}

// Reads "-n N" off the front of `args`; false when N is no number of at least 1.
bool TakeRepetitions(std::vector<std::string>& args, int& repetitions) {
  if (args.empty() || args.front() != "-n") return true;
  if (args.size() < 2) return false;
  const std::string& text = args[1];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), repetitions);
  if (error != std::errc() || end != text.data() + text.size() || repetitions < 1) return false;
  args.erase(args.begin(), args.begin() + 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> files(argv + 1, argv + argc);
    int repetitions = kDefaultRepetitions;
    if (!TakeRepetitions(files, repetitions)) {
      std::fprintf(stderr, "usage: kestrune-collect-bench [-n REPETITIONS] [QUERYFILE...]\n");
      return 2;
    }
    if (files.empty()) files = GenerateDefaultFiles();
    Platform& platform = kestrune::SystemPlatform();
    std::vector<Measurement> results;
    for (const std::string& file : files) results.push_back(Measure(platform, file, repetitions));
    std::stable_sort(results.begin(), results.end(),
                     [](const Measurement& a, const Measurement& b) { return a.lines < b.lines; });
    PrintTable(results, repetitions);
  } catch (const kestrune::FatalEnd& end) {
    std::fprintf(stderr, "kestrune-collect-bench: %s (status %d)\n", end.message.c_str(),
                 static_cast<int>(end.status));
    return 1;
  } catch (const kestrune::IoErrorStop& stop) {
    std::fprintf(stderr, "kestrune-collect-bench: I/O error %d %s %s\n", stop.error,
                 stop.operation.c_str(), stop.fileName.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-collect-bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
