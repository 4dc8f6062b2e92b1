// kestrune-floor QUERYFILE CHANGES ANNOUNCEMENT BYTES: the least work that any correct run
// must do on a working set, for bench/run.sh to measure a run against. It does only a run's
// I/O, in the run's order: it reads the query file once in large blocks, counting its lines
// with memchr; writes an announcement of BYTES bytes to ANNOUNCEMENT and syncs it; writes
// each changed byte of the query file at its offset; and syncs the query file.
//
// CHANGES lists the bytes that a run changes in QUERYFILE, as `cmp -l ORIGINAL MARKED` prints
// them for a reference run on a copy: one line per byte, its offset counted from 1 in decimal,
// then the old and the new byte in octal. The floor works out nothing itself, so it leaves the
// query file exactly as the reference run left it.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "open_file.h"
#include "platform/platform.h"

namespace {

using kestrune::CheckIo;
using kestrune::File;
using kestrune::Platform;
using kestrune::bench::ForEachBlock;
using kestrune::bench::OpenIn;

// The block size of every read and write, the same as a run's.
constexpr std::size_t kBlockSize = 256 * 1024;

struct ByteChange {
  std::uint64_t offset = 0;  // from 0
  char byte = 0;             // the new value
};

std::string ReadWholeFile(Platform& platform, const std::string& name) {
  std::vector<char> buffer(kBlockSize);
  std::string text;
  ForEachBlock(platform, name, buffer, [&](std::string_view block) { text += block; });
  return text;
}

// Reads one number in `base` after any blanks; false when there is none.
bool TakeNumber(std::string_view& line, int base, std::uint64_t& value) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value, base);
  if (error != std::errc()) return false;
  line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  return true;
}

ByteChange ParseChange(std::string_view line, std::size_t lineNumber) {
  std::uint64_t offset = 0, oldByte = 0, newByte = 0;
  if (!TakeNumber(line, 10, offset) || !TakeNumber(line, 8, oldByte) ||
      !TakeNumber(line, 8, newByte) || !line.empty() || offset == 0 || newByte > 0377) {
    throw std::runtime_error("line " + std::to_string(lineNumber) +
                             " of the changes is not \"OFFSET OLD NEW\" as cmp -l prints it");
  }
  return {offset - 1, static_cast<char>(newByte)};
}

std::vector<ByteChange> ReadChanges(Platform& platform, const std::string& name) {
  const std::string text = ReadWholeFile(platform, name);
  std::vector<ByteChange> changes;
  std::string_view rest = text;
  for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
    const std::size_t end = rest.find('\n');
    changes.push_back(ParseChange(rest.substr(0, end), lineNumber));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return changes;
}

// The one read of the query file; returns its number of line feeds.
std::uint64_t CountLines(Platform& platform, const std::string& name) {
  std::vector<char> buffer(kBlockSize);
  std::uint64_t lines = 0;
  ForEachBlock(platform, name, buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* const end = at + block.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++lines;
      at = static_cast<const char*>(found) + 1;
    }
  });
  return lines;
}

// Creates `name` with `bytes` bytes of text lines, written in blocks, and syncs it.
void WriteAnnouncement(Platform& platform, const std::string& name, std::uint64_t bytes) {
  std::vector<char> block(kBlockSize, ' ');
  for (std::size_t i = 78; i + 1 < block.size(); i += 80) {
    block[i] = '\r';
    block[i + 1] = '\n';
  }
  const File file = OpenIn(platform, name, kestrune::OpenMode::kCreateOrEmpty);
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t size = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    CheckIo(file.Write(block.data(), size), "writing", name);
    left -= size;
  }
  CheckIo(file.Sync(), "syncing", name);
}

// Writes every change into the query file in place, one byte at its offset, and syncs it.
void MarkInPlace(Platform& platform, const std::string& name,
                 const std::vector<ByteChange>& changes) {
  const File file = OpenIn(platform, name, kestrune::OpenMode::kUpdateRegular);
  for (const ByteChange& change : changes) {
    CheckIo(file.WriteAt(change.offset, &change.byte, 1), "writing", name);
  }
  CheckIo(file.Sync(), "syncing", name);
}

bool ParseBytes(std::string_view text, std::uint64_t& bytes) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t announcementBytes = 0;
  if (argc != 5 || !ParseBytes(argv[4], announcementBytes)) {
    std::fprintf(stderr, "usage: kestrune-floor QUERYFILE CHANGES ANNOUNCEMENT BYTES\n");
    return 2;
  }
  const std::string queryFile = argv[1];
  try {
    Platform& platform = kestrune::SystemPlatform();
    const std::vector<ByteChange> changes = ReadChanges(platform, argv[2]);
    const std::uint64_t lines = CountLines(platform, queryFile);
    WriteAnnouncement(platform, argv[3], announcementBytes);
    MarkInPlace(platform, queryFile, changes);
    std::printf("%llu lines read, %llu announcement bytes written, %zu bytes changed\n",
                static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(announcementBytes), changes.size());
  } catch (const kestrune::IoErrorStop& stop) {
    std::fprintf(stderr, "kestrune-floor: I/O error %d %s %s\n", stop.error, stop.operation.c_str(),
                 stop.fileName.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrune-floor: %s\n", e.what());
    return 1;
  }
  return 0;
}
