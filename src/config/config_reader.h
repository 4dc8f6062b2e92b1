// Reading the configuration file: each recognised line overwrites one setting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/text_file.h"
#include "config/settings.h"

namespace kestrune {

// How a keyword's value is read from its line.
enum class ValueForm {
  kFileName,          // the second word, a file the run needs (an empty one names no file)
  kOptionalFileName,  // the second word; empty means that the file is not used
  kSwitch,            // the second word: YES in any letter case is on, anything else off
  kRestOfLine,        // everything behind the keyword, the blanks that follow it included
  kSortMethod,        // NAME, SIZE or FILES in any letter case, optionally behind a "-"
  kRegisterMethod,    // UP, DOWN or MIXED in any letter case
  kCharacter,         // the first character of the second word
  kMasks,             // every word behind the keyword, each one more area mask
  kDateFormat,        // from the second word to the line's last character other than blank
  kCharacterSet,      // the second word: the name of a character set, in any letter case
};

// What one line of a configuration file is, and what reading it said.
struct ConfigurationLine {
  enum class Kind { kSkipped, kSetting, kUnknownKeyword };
  Kind kind = Kind::kSkipped;             // kSkipped: an empty line or a comment
  std::string_view keyword;               // kSetting: the keyword as the reader's table spells it
  ValueForm form = ValueForm::kFileName;  // kSetting: how its value is read
  // kSetting: what is wrong with the value ("Unknown method ..."), without the " ? " of its
  // console line; empty when nothing is.
  std::string warning;
};

// Reads one line (its first 255 characters) into `settings`, as ReadConfiguration does with
// every line of the file; writes nothing.
ConfigurationLine ReadConfigurationLine(std::string_view text, Settings& settings);

// What reading a configuration file gave: the settings, and the console's warning lines about
// unknown keywords and methods ("? Unknown keyword on string 3", " ? Unknown method ..."), in
// file order, for the run to show.
struct ConfigurationRead {
  Settings settings;
  std::vector<std::string> warnings;
  // The failed read that ended the reading before the end of the file, if one did: the run
  // shows the warnings of the lines before it, then stops with it.
  std::optional<IoErrorStop> stop;
};

// Reads `file` (open) to its end over the defaults. No line ends the run, and nothing is
// written anywhere; a failed read ends the reading and is kept in `stop`. The caller closes
// the file.
ConfigurationRead ReadConfiguration(TextReader& file);

// The methods that a kSortMethod or kRegisterMethod value names, in upper case; none for
// any other form.
std::vector<std::string_view> MethodNames(ValueForm form);

// The keyword that sets the file-name setting `field` ("OUTFILENAME" for
// &Settings::outputFileName), as the reader's table spells it; empty for none.
std::string_view FileNameKeyword(std::string Settings::*field);

// Every keyword the reader knows, in upper case, as the user guide documents them.
std::vector<std::string_view> ConfigurationKeywords();

}  // namespace kestrune
