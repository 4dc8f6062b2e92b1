// kestrune-collect-bench [QUERYFILE...]: times the collect steps (ReadQueryFile, OrderAreas,
// LoadLineStore) on the real file system, the median of several repetitions per step, and
// shows how their cost grows with the number of lines. Without arguments it generates query
// files of 100,000 and 1,000,000 lines into the current directory first.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "config/settings.h"
#include "model/area_order.h"
#include "model/area_table.h"
#include "platform/platform.h"
#include "query/line_store.h"
#include "query/query_reader.h"
#include "working_set.h"

namespace {

constexpr int kRepetitions = 7;

struct StepTimes {
  double readQueryFile = 0;
  double orderAreas = 0;
  double loadLineStore = 0;
};

struct Measurement {
  std::string file;
  std::size_t lines = 0;
  std::size_t bytes = 0;
  std::size_t areas = 0;
  std::size_t files = 0;
  StepTimes median;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename Step>
double TimeMilliseconds(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// One collect pass, as a run does it.
StepTimes CollectOnce(const std::string& file, Measurement& seen) {
  kestrune::Platform& platform = kestrune::SystemPlatform();
  kestrune::QueryScan scan;
  kestrune::AreaTable table;
  kestrune::LineStore store;
  StepTimes times;
  times.readQueryFile =
      TimeMilliseconds([&] { scan = kestrune::ReadQueryFile(platform, file, true); });
  times.orderAreas = TimeMilliseconds([&] {
    table = kestrune::OrderAreas(std::move(scan.areaTable), kestrune::SortMethod::kSize, false);
  });
  times.loadLineStore = TimeMilliseconds([&] { store = kestrune::LoadLineStore(platform, file); });
  seen.lines = store.lineStarts.size() - 1;
  seen.bytes = 0;
  for (const std::string& block : store.blocks) seen.bytes += block.size();
  seen.areas = table.areas.size();
  seen.files = 0;
  for (const kestrune::AreaRecord& area : table.areas) {
    seen.files += area.entries.size();
  }
  return times;
}

Measurement Measure(const std::string& file) {
  Measurement result;
  result.file = file;
  std::vector<double> read, order, load;
  for (int i = 0; i < kRepetitions; ++i) {
    const StepTimes times = CollectOnce(file, result);
    read.push_back(times.readQueryFile);
    order.push_back(times.orderAreas);
    load.push_back(times.loadLineStore);
  }
  result.median = {Median(read), Median(order), Median(load)};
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

void PrintTable(const std::vector<Measurement>& results) {
  std::printf("\nmedian of %d runs, milliseconds\n", kRepetitions);
  std::printf("%10s %12s %6s %6s %14s %11s %14s %9s\n", "lines", "stored bytes", "areas", "files",
              "ReadQueryFile", "OrderAreas", "LoadLineStore", "total");
  for (const Measurement& m : results) {
    const StepTimes& t = m.median;
    std::printf("%10zu %12zu %6zu %6zu %14.2f %11.3f %14.2f %9.2f\n", m.lines, m.bytes, m.areas,
                m.files, t.readQueryFile, t.orderAreas, t.loadLineStore,
                t.readQueryFile + t.orderAreas + t.loadLineStore);
  }
  if (results.size() < 2) return;
  const Measurement& small = results.front();
  const Measurement& large = results.back();
  const double lineFactor = static_cast<double>(large.lines) / static_cast<double>(small.lines);
  const auto growth = [](double a, double b) { return a > 0 ? b / a : 0.0; };
  std::printf("\ngrowth from %zu to %zu lines (%.1fx the lines):\n", small.lines, large.lines,
              lineFactor);
  std::printf("  ReadQueryFile %.2fx, LoadLineStore %.2fx, OrderAreas %.2fx (60 areas both)\n",
              growth(small.median.readQueryFile, large.median.readQueryFile),
              growth(small.median.loadLineStore, large.median.loadLineStore),
              growth(small.median.orderAreas, large.median.orderAreas));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) files = GenerateDefaultFiles();
    std::vector<Measurement> results;
    for (const std::string& file : files) results.push_back(Measure(file));
    std::sort(results.begin(), results.end(),
              [](const Measurement& a, const Measurement& b) { return a.lines < b.lines; });
    PrintTable(results);
  } catch (const kestrune::FatalEnd& end) {
    std::fprintf(stderr, "kestrune-collect-bench: %s (status %d)\n", end.message.c_str(),
                 end.status);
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
