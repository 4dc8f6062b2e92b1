// kestrune-floor [--promises] QUERYFILE CHANGES ANNOUNCEMENT BYTES: the least work that any
// correct run must do on a working set, for bench/run.sh to measure a run against. It does
// only a run's I/O, in the run's order: it reads the query file once in large blocks,
// counting its lines with memchr; writes an announcement of BYTES bytes to ANNOUNCEMENT and
// syncs it; writes each changed byte of the query file at its offset; and syncs the query
// file.
//
// With --promises it also does what the run's promises cost: it takes the busy flag (created
// exclusively beside the query file) before the read and deletes it at the end; writes the
// announcement into a new file beside ANNOUNCEMENT, syncs it, renames it into place and syncs
// the directory; and reads back the lines of the changed bytes before writing them (lines
// close together in one read), as the run checks that the file still holds them as read, and
// looks at the file's size after each read, as the run does so as never to write past its end.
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
#include "common/page_buffer.h"
#include "open_file.h"
#include "platform/platform.h"
#include "run/busy_flag.h"

namespace {

using kestrune::CheckIo;
using kestrune::File;
using kestrune::FilePlace;
using kestrune::Platform;
using kestrune::bench::ForEachBlock;
using kestrune::bench::OpenIn;
using kestrune::bench::WalkedTo;

// The block size of every read and write, the same as a run's.
constexpr std::size_t kBlockSize = 256 * 1024;

struct ByteChange {
  std::uint64_t offset = 0;  // from 0
  char byte = 0;             // the new value
};

std::string ReadWholeFile(Platform& platform, const std::string& name) {
  kestrune::PageBuffer buffer(kBlockSize);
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

// What the read of the query file found: its line feeds, and with the promises where the
// line of each change begins.
struct QueryRead {
  std::uint64_t lines = 0;
  std::vector<std::uint64_t> lineStarts;  // one for each change, in the order of the changes
};

// The one read of the query file, counting its lines.
QueryRead ReadQueryFile(Platform& platform, const std::string& name) {
  kestrune::PageBuffer buffer(kBlockSize);
  QueryRead read;
  ForEachBlock(platform, name, buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* const end = at + block.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      ++read.lines;
      at = static_cast<const char*>(found) + 1;
    }
  });
  return read;
}

// The one read of the query file, counting its lines and noting where the line of each
// change begins, for reading the lines back. The changes stand in ascending order of their
// offsets.
QueryRead ReadQueryFileNotingLines(Platform& platform, const std::string& name,
                                   const std::vector<ByteChange>& changes) {
  kestrune::PageBuffer buffer(kBlockSize);
  QueryRead read;
  read.lineStarts.reserve(changes.size());
  std::uint64_t offset = 0;
  std::uint64_t lineStart = 0;
  std::size_t change = 0;
  // The offset of the next change, or one past every offset when none is left.
  std::uint64_t nextChange = changes.empty() ? ~std::uint64_t{0} : changes[0].offset;
  ForEachBlock(platform, name, buffer, [&](std::string_view block) {
    const char* at = block.data();
    const char* const end = at + block.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      const std::uint64_t next =
          offset + static_cast<std::uint64_t>(static_cast<const char*>(found) - block.data()) + 1;
      for (; nextChange < next; ++change) {
        read.lineStarts.push_back(lineStart);
        nextChange = change + 1 < changes.size() ? changes[change + 1].offset : ~std::uint64_t{0};
      }
      ++read.lines;
      lineStart = next;
      at = static_cast<const char*>(found) + 1;
    }
    offset += block.size();
  });
  while (read.lineStarts.size() < changes.size()) read.lineStarts.push_back(lineStart);
  return read;
}

// Writes `bytes` bytes of text lines into `file`, in blocks.
void WriteText(const File& file, const std::string& name, std::uint64_t bytes) {
  std::vector<char> block(kBlockSize, ' ');
  for (std::size_t i = 78; i + 1 < block.size(); i += 80) {
    block[i] = '\r';
    block[i + 1] = '\n';
  }
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t size = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    CheckIo(file.Write(block.data(), size), "writing", name);
    left -= size;
  }
}

// Creates `name` with `bytes` bytes of text lines and syncs it.
void WriteAnnouncement(Platform& platform, const std::string& name, std::uint64_t bytes) {
  const File file = OpenIn(platform, name, kestrune::OpenMode::kCreateOrEmpty);
  WriteText(file, name, bytes);
  CheckIo(file.Sync(), "syncing", name);
}

// As WriteAnnouncement, into a new file beside `name`, synced, renamed over `name`, and the
// directory synced.
void WriteAnnouncementInPlace(Platform& platform, const std::string& name, std::uint64_t bytes) {
  const FilePlace place = WalkedTo(platform, name);
  std::string temporary;
  {
    File file;
    CheckIo(place.directory.CreateTemporary(place.leaf, file, temporary), "creating a file beside",
            name);
    WriteText(file, temporary, bytes);
    CheckIo(file.Sync(), "syncing", temporary);
    CheckIo(file.Close(), "closing", temporary);
  }
  CheckIo(place.directory.Rename(temporary, place.leaf), "renaming", temporary);
  CheckIo(place.directory.Sync(), "syncing the directory of", name);
}

// Reads back the lines of the changes, from each line's start to its changed byte: changes
// whose lines begin less than a page behind the change before in one read of at most 256 KiB,
// as the run reads them back, and looks at the file's size after each read, as the run does
// before a batch's writes.
void ReadBackLines(const File& file, const std::string& name,
                   const std::vector<ByteChange>& changes, const QueryRead& read) {
  constexpr std::uint64_t kGap = 4 * 1024;
  kestrune::PageBuffer buffer(kBlockSize);
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    while (last + 1 < changes.size() && read.lineStarts[last + 1] - changes[last].offset < kGap &&
           changes[last + 1].offset + 1 - read.lineStarts[first] <= kBlockSize) {
      ++last;
    }
    const std::uint64_t start = read.lineStarts[first];
    const auto size = static_cast<std::size_t>(changes[last].offset + 1 - start);
    std::size_t got = 0;
    CheckIo(file.ReadAt(start, buffer.data(), size, got), "reading", name);
    kestrune::FileStatus status;
    CheckIo(file.Status(status), "looking at", name);
    first = last + 1;
  }
}

// Writes every change into the query file in place, one byte at its offset, and syncs it;
// with the promises, reads the lines back first.
void MarkInPlace(Platform& platform, const std::string& name,
                 const std::vector<ByteChange>& changes, const QueryRead* readBack) {
  const File file = OpenIn(platform, name, kestrune::OpenMode::kUpdateRegular);
  if (readBack != nullptr) ReadBackLines(file, name, changes, *readBack);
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
  const bool promises = argc > 1 && std::string_view(argv[1]) == "--promises";
  const int first = promises ? 2 : 1;
  std::uint64_t announcementBytes = 0;
  if (argc != first + 4 || !ParseBytes(argv[first + 3], announcementBytes)) {
    std::fprintf(stderr,
                 "usage: kestrune-floor [--promises] QUERYFILE CHANGES ANNOUNCEMENT BYTES\n");
    return 2;
  }
  const std::string queryFile = argv[first];
  const std::string announcement = argv[first + 2];
  try {
    Platform& platform = kestrune::SystemPlatform();
    const std::vector<ByteChange> changes = ReadChanges(platform, argv[first + 1]);
    const std::string flag = kestrune::BusyFlagName(queryFile);
    FilePlace flagPlace;
    if (promises) {
      flagPlace = WalkedTo(platform, flag);
      File created;
      CheckIo(flagPlace.directory.Open(flagPlace.leaf, kestrune::OpenMode::kCreateNew, created),
              "creating", flag);
      CheckIo(created.Close(), "closing", flag);
    }
    const QueryRead read = promises ? ReadQueryFileNotingLines(platform, queryFile, changes)
                                    : ReadQueryFile(platform, queryFile);
    if (promises) {
      WriteAnnouncementInPlace(platform, announcement, announcementBytes);
    } else {
      WriteAnnouncement(platform, announcement, announcementBytes);
    }
    MarkInPlace(platform, queryFile, changes, promises ? &read : nullptr);
    if (promises) CheckIo(flagPlace.directory.Delete(flagPlace.leaf), "deleting", flag);
    std::printf("%llu lines read, %llu announcement bytes written, %zu bytes changed\n",
                static_cast<unsigned long long>(read.lines),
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
