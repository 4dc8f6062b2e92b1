// The files of a run by role, and the pairs of roles that are one file. A file in two roles
// loses data: an announcement written over the query file replaces it, a completion flag
// named like the template empties it, a busy flag named like the query file makes the run
// wait for itself and then delete the query file. The check walks every name as the run
// does and looks at the files that exist; it creates and changes nothing. The same walks,
// with the rule on other users' links, take the run to every file it writes.

#include "run/file_roles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "config/config_reader.h"
#include "run/busy_flag.h"

namespace kestrune {
namespace {

// A role with the file it names and what its walk found out about that file.
struct RoleFile {
  FileRole role = FileRole::kQueryFile;
  std::string name;                      // as the settings give it
  std::string spelling;                  // where its links lead, normalised for comparison
  bool walked = false;                   // the walk reached the directory that holds it
  FileIdentity directory;                // that directory
  std::string leaf;                      // its name there, for comparison
  std::optional<FileIdentity> identity;  // empty when the name reaches no file
};

bool IsWritten(FileRole role) {
  return role == FileRole::kAnnouncement || role == FileRole::kCompletionFlag ||
         role == FileRole::kBusyFlag || role == FileRole::kLogFile;
}

// Every role of a file, in the order of FileRole, with the setting that names its file; none
// for the configuration file and the busy flag, which no keyword names.
constexpr std::array<std::pair<FileRole, std::string Settings::*>, 9> kFileRoles = {{
    {FileRole::kQueryFile, &Settings::sourceFileName},
    {FileRole::kConfigurationFile, nullptr},
    {FileRole::kTemplate, &Settings::templateFileName},
    {FileRole::kHeader, &Settings::headerFileName},
    {FileRole::kFooter, &Settings::footerFileName},
    {FileRole::kAnnouncement, &Settings::outputFileName},
    {FileRole::kCompletionFlag, &Settings::completionFlagName},
    {FileRole::kBusyFlag, nullptr},
    {FileRole::kLogFile, &Settings::logFileName},
}};

// The setting that names the file of `role`; null for the roles that no keyword names.
std::string Settings::*SettingOf(FileRole role) {
  for (const auto& [known, setting] : kFileRoles) {
    if (known == role) return setting;
  }
  return nullptr;
}

// Every role with the name its setting gives, empty names included, in the order of FileRole.
std::vector<std::pair<FileRole, std::string>> NamedRoles(const Settings& settings,
                                                         const std::string& configurationName) {
  std::vector<std::pair<FileRole, std::string>> roles;
  for (const auto& [role, setting] : kFileRoles) {
    roles.emplace_back(role, role == FileRole::kConfigurationFile ? configurationName
                                                                  : FileNameOf(role, settings));
  }
  return roles;
}

// What the walk of `name` tells of the file of `role`.
RoleFile RoleFileOf(Platform& platform, FileRole role, const std::string& name) {
  FilePlace place;
  const int error = WalkTo(platform, name, LastLinkOf(role), place);
  RoleFile file;
  file.role = role;
  file.name = name;
  file.spelling = platform.ComparableName(NormalFileName(place.reached));
  if (error != 0) return file;
  FileStatus status;
  if (place.directory.Status(".", status) == 0) {
    file.walked = true;
    file.directory = status.stamp.identity;
    file.leaf = platform.ComparableName(place.leaf);
  }
  if (place.directory.Status(place.leaf, status) == 0) file.identity = status.stamp.identity;
  return file;
}

// Every role that names a file, in the order of FileRole.
std::vector<RoleFile> RoleFiles(Platform& platform, const Settings& settings,
                                const std::string& configurationName) {
  std::vector<RoleFile> files;
  for (const auto& [role, name] : NamedRoles(settings, configurationName)) {
    if (!name.empty()) files.push_back(RoleFileOf(platform, role, name));
  }
  return files;
}

bool SameFile(const RoleFile& a, const RoleFile& b) {
  if (a.spelling == b.spelling) return true;
  if (a.walked && b.walked && a.directory == b.directory && a.leaf == b.leaf) return true;
  // A file that exists is reached by every name of it; a name that reaches none is another.
  return (a.identity || b.identity) && a.identity == b.identity;
}

// A role's name at the start of a sentence.
std::string RoleAtSentenceStart(FileRole role) {
  std::string text(FileRoleText(role));
  if (text.rfind("the ", 0) == 0) text[0] = 'T';
  return text;
}

}  // namespace

std::string FileNameOf(FileRole role, const Settings& settings) {
  if (role == FileRole::kBusyFlag) return BusyFlagName(settings.sourceFileName);
  const auto setting = SettingOf(role);
  return setting == nullptr ? std::string() : settings.*setting;
}

std::string_view FileRoleText(FileRole role) {
  switch (role) {
    case FileRole::kConfigurationFile:
      return "the configuration file";
    case FileRole::kBusyFlag:
      return "the busy flag";
    case FileRole::kStandardOutput:
      return "the standard output";
    default:
      return FileNameKeyword(SettingOf(role));
  }
}

LastLink LastLinkOf(FileRole role) {
  return role == FileRole::kBusyFlag ? LastLink::kKeep : LastLink::kFollow;
}

std::string NormalFileName(std::string_view name) {
  const std::size_t leadingSlashes = std::min(name.find_first_not_of('/'), name.size());
  if (leadingSlashes == 2) return std::string(name);
  std::string normal = leadingSlashes > 0 ? "/" : "";
  std::vector<std::string_view> components;
  std::size_t start = leadingSlashes;
  while (start < name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view component = name.substr(start, slash - start);
    if (!component.empty()) components.push_back(component);
    start = slash + 1;
  }
  bool first = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i] == "." && i + 1 < components.size()) continue;
    if (!first) normal += '/';
    normal += components[i];
    first = false;
  }
  if (!components.empty() && name.back() == '/') normal += '/';
  return normal;
}

std::vector<FileRoleCollision> FindFileRoleCollisions(Platform& platform, const Settings& settings,
                                                      const std::string& configurationName) {
  const std::vector<RoleFile> files = RoleFiles(platform, settings, configurationName);
  std::vector<FileRoleCollision> collisions;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!IsWritten(files[i].role)) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      // A pair of two written roles counts once, under the earlier of them.
      if (j == i || (IsWritten(files[j].role) && j < i)) continue;
      if (SameFile(files[i], files[j])) {
        collisions.push_back({files[i].role, files[j].role, files[i].name});
      }
    }
  }
  return collisions;
}

std::vector<FileRoleCollision> FindStandardOutputRoles(Platform& platform, const Settings& settings,
                                                       const std::string& configurationName) {
  File output;
  FileStatus status;
  if (OpenStandardOutputFile(platform, output) != 0 || output.Status(status) != 0 ||
      status.kind != FileKind::kRegular) {
    return {};
  }
  std::vector<FileRoleCollision> collisions;
  for (const RoleFile& file : RoleFiles(platform, settings, configurationName)) {
    // The announcement is not written by a preview to standard output, nor by a due list.
    if (file.role == FileRole::kAnnouncement || file.identity != status.stamp.identity) continue;
    collisions.push_back({FileRole::kStandardOutput, file.role, file.name});
  }
  return collisions;
}

std::string FileRoleCollisionText(const FileRoleCollision& collision) {
  return RoleAtSentenceStart(collision.first) + " and " +
         std::string(FileRoleText(collision.second)) + " name the same file (" + collision.name +
         ")";
}

std::string FileRoleCollisionMessage(const FileRoleCollision& collision) {
  return " ! " + FileRoleCollisionText(collision) + ".";
}

std::vector<ForeignLink> FindForeignLinks(Platform& platform, const Settings& settings) {
  std::vector<ForeignLink> links;
  // The configuration file is only read: its name takes no part here.
  for (const auto& [role, name] : NamedRoles(settings, "")) {
    if ((!IsWritten(role) && role != FileRole::kQueryFile) || name.empty()) continue;
    FilePlace place;
    WalkTo(platform, name, LastLinkOf(role), place);
    if (!place.foreignLink.empty()) links.push_back({role, place.foreignLink, place.foreignOwner});
  }
  return links;
}

int WalkToWrite(Platform& platform, FileRole role, const std::string& name, FilePlace& place) {
  const int error = WalkTo(platform, name, LastLinkOf(role), place);
  if (!place.foreignLink.empty()) {
    throw FatalEnd{ForeignLinkMessage({role, place.foreignLink, place.foreignOwner}),
                   ExitStatus::kRefused};
  }
  return error;
}

std::string ForeignLinkText(const ForeignLink& link) {
  return RoleAtSentenceStart(link.role) + " goes through the link " + link.link + " of " +
         link.owner + ": run Kestrune as the link's owner";
}

std::string ForeignLinkMessage(const ForeignLink& link) {
  return " ! " + ForeignLinkText(link) + ".";
}

}  // namespace kestrune
