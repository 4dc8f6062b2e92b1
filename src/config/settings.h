// The run's settings, parsed into types once when the configuration file is read and fixed
// from then on. A Settings{} holds every default; the keyword that sets a field stands
// beside it.
#pragma once

#include <string>
#include <vector>

namespace kestrune {

// How the areas are ordered in the announcement.
enum class SortMethod { kNone, kName, kSize, kFiles };

// The letter case in which file names are written into the announcement.
enum class FileNameRegister { kMixed, kUp, kDown };

struct Settings {
  std::string sourceFileName = "qiv.que";         // SRCFILENAME: the query file
  std::string outputFileName = "kestrune.out";    // OUTFILENAME: the announcement
  std::string templateFileName = "kestrune.tpl";  // TPLFILENAME: the body template
  std::string headerFileName;                     // HEADER: empty for no header
  std::string footerFileName;                     // FOOTER: empty for no footer
  SortMethod sortMethod = SortMethod::kNone;      // SORTAREASBY
  bool sortReversed = false;                      // a "-" before a SORTAREASBY method
  std::string completionFlagName;                 // CREATEFLAGIFNEW: empty for no flag
  bool showNewArea = true;                        // SHOWNEWAREA
  std::string badAreaName;                        // BADAREANAME: empty leaves "<BAD>" out
  char separator = ',';                           // SEPARATOR: between digit groups
  FileNameRegister fileNameRegister = FileNameRegister::kMixed;  // FILENAMEREGISTER
  bool writeEmptyAnnounces = true;                               // WRITEEMPTYANNOUNCES
  // ANNOUNCEAREAS and SKIPAREAS: area masks in file order, every line adding its own; no
  // announceAreas takes every area.
  std::vector<std::string> announceAreas;
  std::vector<std::string> skipAreas;
  std::string dateFormat = "%Y-%m-%d";  // DATEFORMAT: what "@D" writes
  bool headerCodes = false;             // HEADERCODES: the header rendered with footer codes
  bool wordWrap = false;                // WORDWRAP: descriptions wrap at blanks
  std::string logFileName;              // LOGFILE: the log the run appends to; empty for none
  // CHARSET and ANNOUNCECHARSET: the names of the character sets of the query file's text and
  // of the announcement, as written; empty for none (the text taken byte by byte).
  std::string queryCharset;
  std::string announceCharset;

  bool operator==(const Settings&) const = default;
};

}  // namespace kestrune
