// One file, one role: the files a run reads and writes, and the pairs of them that are one
// file under two roles (an announcement written over the query file, a completion flag that
// empties the template), found before the run touches any file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/platform.h"

namespace kestrune {

// The files of a run. The announcement, the completion flag, the busy flag and the log are
// the ones the run creates, empties, appends to or deletes; the others it only reads (the
// query file is rewritten through a file of its own and keeps its place).
enum class FileRole {
  kQueryFile,          // SRCFILENAME
  kConfigurationFile,  // named on the command line
  kTemplate,           // TPLFILENAME
  kHeader,             // HEADER
  kFooter,             // FOOTER
  kAnnouncement,       // OUTFILENAME
  kCompletionFlag,     // CREATEFLAGIFNEW
  kBusyFlag,           // formed from SRCFILENAME
  kLogFile,            // LOGFILE, or --log
  kStandardOutput,     // where a preview or the due list goes: no file of the settings
};

// How messages name a role: the keyword of its setting, or "the configuration file", "the
// busy flag" and "the standard output" for what no keyword names.
std::string_view FileRoleText(FileRole role);

// The name of the file of `role` as `settings` give it: the busy flag's beside the query file;
// empty for the configuration file and the standard output, which no setting names.
std::string FileNameOf(FileRole role, const Settings& settings);

// Two roles of one file. `first` is a file the run creates, empties or deletes; `name` is the
// name that the first role's setting gives it.
struct FileRoleCollision {
  FileRole first;
  FileRole second;
  std::string name;
  bool operator==(const FileRoleCollision&) const = default;
};

// `name` with what never changes the file it names left out: "." components before a further
// component ("./qiv.que" is "qiv.que", "a/./b" is "a/b") and repeated slashes ("a//b" is
// "a/b"). ".." stays, since "dir/../x" leaves "x" only when dir is no link to a directory
// elsewhere; a name that begins with exactly two slashes stays whole, since such a name may
// mean another root (a network share on Windows).
std::string NormalFileName(std::string_view name);

// Every pair of roles that name the same file, where at least one of the two is created,
// emptied, appended to or deleted by the run; in the order: the announcement with each other
// role, the completion flag with the roles after the announcement, the busy flag with the
// rest, the log with the roles before it. Each
// name is walked as the run walks it (Platform::Walk; the busy flag's own name is not
// followed when it is a link, as the run takes the link itself for the flag). Two names are
// one file when their walks end in one directory with the same last name; when both reach
// existing files that are one file (a hard link); or when they are spelled the same, as far
// as their links go, after NormalFileName and the platform's ComparableName. A symbolic link
// that leads to no file yet counts by the name it leads to (a link "ann.txt" to "qiv.bsy" is
// the busy flag to be). A role whose setting is empty (no header, no footer, no completion
// flag) names no file and takes no part. Only looks: creates, changes and deletes nothing,
// and a name that cannot be walked is compared by its spelling alone.
std::vector<FileRoleCollision> FindFileRoleCollisions(Platform& platform, const Settings& settings,
                                                      const std::string& configurationName);

// The file of the run that the process's standard output is (the same file, as the system
// identifies it), as a collision of kStandardOutput with that role: a preview to standard
// output or a due list would write into the query file, the configuration, the template,
// header or footer, or a flag. None when the standard output is none of them, or cannot be
// told (a terminal, a pipe). Only looks.
std::vector<FileRoleCollision> FindStandardOutputRoles(Platform& platform, const Settings& settings,
                                                       const std::string& configurationName);

// What is wrong, for instance "OUTFILENAME and SRCFILENAME name the same file (qiv.que)", as
// a check reports it; and the fatal message of a run, the same sentence after " ! " and with
// a full stop.
std::string FileRoleCollisionText(const FileRoleCollision& collision);
std::string FileRoleCollisionMessage(const FileRoleCollision& collision);

// A file that the run writes, reached through a symbolic link that belongs to another user
// than the one the run runs as (and not to the administrator): writing through it would
// lend the run's rights to the link's owner, who could point it at any file.
struct ForeignLink {
  FileRole role;      // the query file, the announcement, a flag or the log
  std::string link;   // the link on the way of the role's name
  std::string owner;  // the link's owner, as the system names the user
  bool operator==(const ForeignLink&) const = default;
};

// Every written role whose name passes through another user's link, in the order of
// FileRole: the announcement, the flags, the log, and the query file, whose marks are written
// into it or beside it. Only looks; a name that cannot be walked is left to the write itself, which
// fails on it in the same way.
std::vector<ForeignLink> FindForeignLinks(Platform& platform, const Settings& settings);

// How the run walks the name of `role`: the busy flag is its name itself, whatever stands
// there; every other file is reached through a link at its name.
LastLink LastLinkOf(FileRole role);

// Walks `name`, the file of `role` that the run is about to write, create or delete, as
// Platform::Walk does (for the busy flag, a link at its name is the flag itself). Another
// user's link on the way ends the run at once with status 1, naming it (ForeignLinkMessage),
// before anything is written: the check of the links and their use are one walk, so no link
// can be planted between them. Returns 0, or the walk's error, which the caller tests or
// guards.
int WalkToWrite(Platform& platform, FileRole role, const std::string& name, FilePlace& place);

// What is wrong, for instance "OUTFILENAME goes through the link ann.txt of user 1001: run
// Kestrune as the link's owner", as a check reports it; and the fatal message of a run, the
// same sentence after " ! " and with a full stop.
std::string ForeignLinkText(const ForeignLink& link);
std::string ForeignLinkMessage(const ForeignLink& link);

}  // namespace kestrune
