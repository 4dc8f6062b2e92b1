// The checks that concern any text file, whatever it holds.

#include "common/text_check.h"

#include <vector>

#include "common/text.h"

namespace kestrune {
namespace {

constexpr std::size_t kScanBlockSize = std::size_t{1} << 18;

// Follows the line ends of a file block by block. A line feed ends a line; a carriage return
// right before one belongs to that line end, any other is lone.
class LineEndScanner {
 public:
  // Takes the next bytes; false once a Ctrl-Z ended the text. A Ctrl-Z that does not end
  // the text is an ordinary character and ends no line either.
  bool Take(const char* data, std::size_t size, CtrlZRule ctrlZ) {
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      if (c == '\x1a' && ctrlZ == CtrlZRule::kEndsText) return false;
      if (afterCarriageReturn_ && c != '\n') NoteLone();
      if (c == '\n') {
        ++lineFeeds_;
        sawLineFeed_ = true;
      }
      afterCarriageReturn_ = c == '\r';
    }
    return true;
  }

  // The result once the text has ended.
  LoneCarriageReturns Result() {
    if (afterCarriageReturn_) NoteLone();
    afterCarriageReturn_ = false;
    if (!sawLineFeed_) return {};
    return {loneCarriageReturns_, firstLine_};
  }

 private:
  void NoteLone() {
    if (loneCarriageReturns_++ == 0) firstLine_ = lineFeeds_ + 1;
  }

  bool afterCarriageReturn_ = false;
  bool sawLineFeed_ = false;
  std::uint32_t lineFeeds_ = 0;
  std::uint64_t loneCarriageReturns_ = 0;
  std::uint32_t firstLine_ = 0;
};

}  // namespace

CheckedLines ReadLinesForCheck(TextReader& file) {
  CheckedLines result;
  result.byteOrderMark = file.ByteOrderMarkSkipped();
  std::string line;
  // One character beyond the limit tells a line that the limit cuts.
  while (file.ReadLine(line, kShortStringMax + 1)) {
    if (line.size() > kShortStringMax) {
      result.longLines.push_back(static_cast<std::uint32_t>(result.lines.size() + 1));
      line.resize(kShortStringMax);
    }
    result.lines.push_back(line);
  }
  return result;
}

int FindLoneCarriageReturns(Platform& platform, const std::string& name, CtrlZRule ctrlZ,
                            LoneCarriageReturns& found) {
  File file;
  if (const int error = OpenToRead(platform, name, file); error != 0) return error;
  std::vector<char> block(kScanBlockSize);
  LineEndScanner scanner;
  int error = 0;
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    error = file.ReadAt(offset, block.data(), block.size(), got);
    if (error != 0 || got == 0 || !scanner.Take(block.data(), got, ctrlZ)) break;
    offset += got;
  }
  const int closeError = file.Close();
  if (error == 0) error = closeError;
  if (error == 0) found = scanner.Result();
  return error;
}

}  // namespace kestrune
