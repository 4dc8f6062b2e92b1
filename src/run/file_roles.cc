// The files of a run by role, and the pairs of roles that are one file. A file in two roles
// loses data: an announcement written over the query file replaces it, a completion flag
// named like the template empties it, a busy flag named like the query file makes the run
// wait for itself and then delete the query file. The check only looks at names and at
// files that exist; it creates and changes nothing.

#include "run/file_roles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "run/busy_flag.h"

namespace kestrune {
namespace {

// A role with the file it names and what the run found out about that file.
struct RoleFile {
  FileRole role;
  std::string name;                      // as the settings give it
  std::string spelling;                  // where its links lead, normalised for comparison
  std::optional<FileIdentity> identity;  // empty when the name reaches no file
};

bool IsWritten(FileRole role) {
  return role == FileRole::kAnnouncement || role == FileRole::kCompletionFlag ||
         role == FileRole::kBusyFlag;
}

std::optional<FileIdentity> IdentityOf(Platform& platform, const std::string& name) {
  FileIdentity identity;
  if (platform.IdentifyName(name, identity) != 0) return std::nullopt;
  return identity;
}

// Where the links of `name` lead, as far as they go; the name itself when they cannot be
// followed.
std::string LinksFollowed(Platform& platform, const std::string& name) {
  LinkTrail trail;
  return platform.FollowLinks(name, trail) == 0 ? trail.reached : name;
}

// Every role with the name its setting gives, empty names included, in the order of FileRole.
std::array<std::pair<FileRole, std::string>, 8> NamedRoles(const Settings& settings,
                                                           const std::string& configurationName) {
  return {{
      {FileRole::kQueryFile, settings.sourceFileName},
      {FileRole::kConfigurationFile, configurationName},
      {FileRole::kTemplate, settings.templateFileName},
      {FileRole::kHeader, settings.headerFileName},
      {FileRole::kFooter, settings.footerFileName},
      {FileRole::kAnnouncement, settings.outputFileName},
      {FileRole::kCompletionFlag, settings.completionFlagName},
      {FileRole::kBusyFlag, BusyFlagName(settings.sourceFileName)},
  }};
}

// Every role that names a file, in the order of FileRole.
std::vector<RoleFile> RoleFiles(Platform& platform, const Settings& settings,
                                const std::string& configurationName) {
  std::vector<RoleFile> files;
  for (const auto& [role, name] : NamedRoles(settings, configurationName)) {
    if (name.empty()) continue;
    const std::string reached = LinksFollowed(platform, name);
    files.push_back(
        {role, name, platform.ComparableName(NormalFileName(reached)), IdentityOf(platform, name)});
  }
  return files;
}

// The directory of a name with its closing slash ("." for a name without one), and the
// name's last component.
std::pair<std::string, std::string> SplitAtLastSlash(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return {".", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// Two names of files that do not exist yet are one file when their last components are the
// same and the directories before them are one existing directory ("sub/../x" and "x" when
// sub is a directory here, whatever links lie on the way).
bool SameNameInSameDirectory(Platform& platform, const std::string& a, const std::string& b) {
  const auto [directoryA, lastA] = SplitAtLastSlash(a);
  const auto [directoryB, lastB] = SplitAtLastSlash(b);
  if (lastA != lastB || lastA.empty() || lastA == "." || lastA == "..") return false;
  const std::optional<FileIdentity> identityA = IdentityOf(platform, directoryA);
  return identityA && identityA == IdentityOf(platform, directoryB);
}

bool SameFile(Platform& platform, const RoleFile& a, const RoleFile& b) {
  if (a.spelling == b.spelling) return true;
  // A file that exists is reached by every name of it; a name that reaches none is another.
  if (a.identity || b.identity) return a.identity == b.identity;
  return SameNameInSameDirectory(platform, a.spelling, b.spelling);
}

// A role's name at the start of a sentence.
std::string RoleAtSentenceStart(FileRole role) {
  std::string text(FileRoleText(role));
  if (text.rfind("the ", 0) == 0) text[0] = 'T';
  return text;
}

}  // namespace

std::string_view FileRoleText(FileRole role) {
  switch (role) {
    case FileRole::kQueryFile:
      return "SRCFILENAME";
    case FileRole::kConfigurationFile:
      return "the configuration file";
    case FileRole::kTemplate:
      return "TPLFILENAME";
    case FileRole::kHeader:
      return "HEADER";
    case FileRole::kFooter:
      return "FOOTER";
    case FileRole::kAnnouncement:
      return "OUTFILENAME";
    case FileRole::kCompletionFlag:
      return "CREATEFLAGIFNEW";
    case FileRole::kBusyFlag:
      return "the busy flag";
  }
  return "";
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
      if (SameFile(platform, files[i], files[j])) {
        collisions.push_back({files[i].role, files[j].role, files[i].name});
      }
    }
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
    if (!IsWritten(role) || name.empty()) continue;
    LinkTrail trail;
    if (platform.FollowLinks(name, trail) != 0 || trail.foreignLink.empty()) continue;
    links.push_back({role, trail.foreignLink, trail.foreignOwner});
  }
  return links;
}

std::string ForeignLinkText(const ForeignLink& link) {
  return RoleAtSentenceStart(link.role) + " goes through the link " + link.link + " of " +
         link.owner + ": run Kestrune as the link's owner";
}

std::string ForeignLinkMessage(const ForeignLink& link) {
  return " ! " + ForeignLinkText(link) + ".";
}

}  // namespace kestrune
