// The folders of src/ are layers that point only down: a file of the program includes headers
// of its own folder and of folders below it, never of one above. Tests may include anything.
// The order is this file's, and ARCHITECTURE.md's folder map must show the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "doc_text.h"

namespace kestrune {
namespace {

using testing::ReadSourceFile;
using testing::SplitLines;

// Lowest first.
constexpr std::array<std::string_view, 7> kLayers = {"platform", "common", "config", "model",
                                                     "query",    "writer", "run"};

// The rank of `folder` in kLayers; kLayers.size() for a folder that is no layer.
std::size_t RankOf(std::string_view folder) {
  return static_cast<std::size_t>(std::find(kLayers.begin(), kLayers.end(), folder) -
                                  kLayers.begin());
}

// The folder of a quoted include ("query/line_store.h" is "query"); empty for an include
// without one and for a system header.
std::string_view IncludedFolder(std::string_view line) {
  const std::size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string_view::npos || line[hash] != '#') return {};
  std::string_view rest = line.substr(hash + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  if (!rest.starts_with("include")) return {};
  const std::size_t open = rest.find('"');
  const std::size_t slash = rest.find('/', open + 1);
  if (open == std::string_view::npos || slash == std::string_view::npos) return {};
  return rest.substr(open + 1, slash - open - 1);
}

bool IsProductFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::string extension = path.extension().string();
  return (extension == ".cc" || extension == ".h" || extension == ".in") &&
         !name.ends_with("_test.cc");
}

// "src/writer/x.cc:7 includes run/y.h" for every include that points up or into a folder that
// is no layer, and "src/z/: no layer" for a folder of src/ that kLayers does not place.
std::vector<std::string> LayerViolations() {
  const std::filesystem::path source = std::filesystem::path(KESTRUNE_SOURCE_DIR) / "src";
  std::vector<std::string> violations;
  for (const auto& folder : std::filesystem::directory_iterator(source)) {
    if (!folder.is_directory()) continue;
    const std::string layer = folder.path().filename().string();
    if (RankOf(layer) == kLayers.size()) violations.push_back("src/" + layer + "/: no layer");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (!entry.is_regular_file() || !IsProductFile(entry.path())) continue;
      const std::string file = layer + "/" + entry.path().filename().string();
      const std::vector<std::string> lines = SplitLines(ReadSourceFile("src/" + file));
      for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view included = IncludedFolder(lines[index]);
        if (included.empty() || RankOf(included) <= RankOf(layer)) continue;
        violations.push_back("src/" + file + ":" + std::to_string(index + 1) + " includes " +
                             std::string(included) + "/");
      }
    }
  }
  std::sort(violations.begin(), violations.end());
  return violations;
}

TEST(LayersTest, IncludesPointOnlyDown) {
  EXPECT_EQ(IncludedFolder("#include \"query/line_store.h\""), "query");
  EXPECT_EQ(IncludedFolder("  #  include \"run/run.h\"  // why"), "run");
  EXPECT_EQ(IncludedFolder("#include <string>"), "");
  EXPECT_EQ(IncludedFolder("#include \"memory_platform.h\""), "");
  EXPECT_EQ(IncludedFolder("// #include \"run/run.h\""), "");
  EXPECT_EQ(LayerViolations(), std::vector<std::string>{});
}

// The folder map of ARCHITECTURE.md: a line "- `src/NAME/` ..." for each layer, lowest first.
TEST(LayersTest, ArchitectureShowsTheFoldersInTheirOrder) {
  std::vector<std::string> mapped;
  for (const std::string& line : SplitLines(ReadSourceFile("ARCHITECTURE.md"))) {
    if (!line.starts_with("- `src/")) continue;
    const std::size_t end = line.find("/`", 7);
    if (end != std::string::npos) mapped.push_back(line.substr(7, end - 7));
  }
  EXPECT_EQ(mapped, std::vector<std::string>(kLayers.begin(), kLayers.end()));
}

}  // namespace
}  // namespace kestrune
