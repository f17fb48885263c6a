// DOS names on the host's files: names are resolved as DOS would find them:
// letters in any case, "\\" or "/" between directories, a drive letter
// dropped; relative names start in Settings::dos_directory. A folder's
// listing is kept while the folder stands still, so that a program looking
// up many names reads it once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pc/dos_paths.h"
#include "pc/machine_impl.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pc {
namespace {

using dos_paths::IsDirectory;
using dos_paths::Parent;

constexpr size_t kLongestName = 255;  // of a directory entry, as the host allows

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

Dos::Listing* Dos::KeptListing(const char* folder, FolderStatus* st, bool* stated) const {
  // A listing serves while the folder's times stand still, for a second at
  // most. The folder's times are asked only when a listing of it is kept.
  constexpr int64_t kServesNs = 1'000'000'000;
  const int64_t now = platform::WallClockNs();
  const std::string_view path(folder);
  Listing* kept = nullptr;
  for (Listing& l : listings_) {
    if (l.read_ns >= 0 && now - l.read_ns < kServesNs && l.folder == path) {
      kept = &l;
      break;
    }
  }
  if (kept == nullptr) {
    return nullptr;
  }
  *stated = true;
  st->known = platform::Status(folder, &st->status, /*follow=*/true) == platform::FileError::None;
  if (!st->known) {
    return nullptr;
  }
  if (kept->inode != st->status.inode || kept->device != st->status.device ||
      kept->modified_ns != st->status.modified_ns || kept->changed_ns != st->status.changed_ns) {
    return nullptr;
  }
  kept->served = ++lookups_;
  return kept;
}

template <typename Found>
bool Dos::ScanFolder(const char* folder, const FolderStatus& before, bool searchable,
                     const Found& found) const {
  // A listing is kept only when the folder's entries last changed 3 s or
  // more before it was read: a change after the read then always moves the
  // folder's modification time, even where times are kept to the second
  // or two.
  constexpr int64_t kSettledNs = 3'000'000'000;
  constexpr size_t kMostNames = 64 * 1024;  // bytes of names a listing keeps
  if (!before.known) {
    return false;  // no status: the folder cannot be read
  }
  const int64_t now = platform::WallClockNs();
  const bool settled = now - before.status.modified_ns >= kSettledNs;
  // Read aside, so that a listing that is not kept takes no kept one's place.
  std::string& names = listing_scratch_;
  names.clear();
  bool complete = settled;
  bool stopped = false;
  ++folder_reads_;
  const bool read = platform::ListFolder(folder, [&](const char* name) {
    if (!stopped && found(name)) {
      stopped = true;  // read on: the whole listing is kept
      if (!settled) {
        return true;
      }
    }
    if (complete) {
      // Its length, then the name: a lookup steps over names of another
      // length. No name the host gives is longer than a byte counts.
      const size_t length = std::strlen(name);
      if (length <= kLongestName) {
        names.push_back(static_cast<char>(length));
        names.append(name, length);
      }
      complete = names.size() <= kMostNames;
    }
    return false;
  });
  platform::FileStatus after;
  if (read && complete &&
      platform::Status(folder, &after, /*follow=*/true) == platform::FileError::None &&
      after.inode == before.status.inode && after.modified_ns == before.status.modified_ns &&
      after.changed_ns == before.status.changed_ns) {
    // In the place of the folder's old listing, else of the listing served
    // least lately: a folder has one listing at most.
    Listing* place = &listings_[0];
    for (Listing& l : listings_) {
      if (l.folder == folder) {
        place = &l;
        break;
      }
      if (l.read_ns < 0 || l.served < place->served) {
        place = &l;
      }
    }
    Listing& keep = *place;
    std::swap(keep.names, names);
    keep.folder = folder;
    keep.device = before.status.device;
    keep.inode = before.status.inode;
    keep.modified_ns = before.status.modified_ns;
    keep.changed_ns = before.status.changed_ns;
    keep.searchable = searchable;
    keep.read_ns = now;
    keep.served = ++lookups_;
  }
  return read;
}

// Appends "/" and the entry of the directory `*dir` ("" for the root)
// named `name` in any case: the exact name when it exists, else the first
// match of the listing. False, `*dir` unchanged, when there is none;
// `*missing` then tells whether the name is known to be missing: the
// listing could be read and the name was simply not there.
bool Dos::AppendEntry(std::string* dir, std::string_view name, bool* missing) const {
  // The root: "" (or a drive, "C:", on Windows) names it in the path.
  const bool root = dir->empty() || (dir->size() == 2 && (*dir)[1] == ':');
  if (root) {
    root_.assign(*dir).push_back('/');
  }
  const char* const folder = root ? root_.c_str() : dir->c_str();
  const auto append = [&](std::string_view entry) {
    dir->push_back('/');
    dir->append(entry);
    return true;
  };
  *missing = false;
  // From a kept listing: the exact name; else, for a name there in another
  // case, the host's answer for the name as given (its folder may match it
  // blind to case) or the listing's first match; else the name's absence,
  // where the folder was seen to be searched.
  FolderStatus st;
  bool stated = false;
  Listing* const kept = KeptListing(folder, &st, &stated);
  std::string* const probe = &probe_;
  platform::FileError probed = platform::FileError::None;
  const auto probe_name = [&] {
    probe->assign(folder);
    if (probe->back() != '/') {
      probe->push_back('/');
    }
    probe->append(name);
    platform::FileStatus entry_st;
    probed = platform::Status(*probe, &entry_st);
    return probed == platform::FileError::None;
  };
  if (kept != nullptr) {
    std::string_view first;
    const std::string& names = kept->names;
    for (size_t at = 0; at < names.size();) {
      const size_t length = static_cast<uint8_t>(names[at]);
      if (length == name.size()) {
        const std::string_view entry(names.data() + at + 1, length);
        if (entry == name) {
          return append(name);
        }
        if (first.empty() && SameIgnoringCase(entry, name)) {
          first = entry;
        }
      }
      at += length + 1;
    }
    if (!first.empty()) {
      return append(probe_name() ? name : first);
    }
    if (kept->searchable) {
      *missing = true;
      return false;
    }
    // The listing holds no such name; the host tells whether that is
    // because there is none, and then the folder is known to be searched.
    if (probe_name()) {
      return append(name);
    }
    kept->searchable = probed == platform::FileError::NotFound;
    *missing = kept->searchable;
    return false;
  }
  if (probe_name()) {
    return append(name);
  }
  // Only a name that is simply not there is known to be missing (not one
  // too long, say, which an open reports otherwise).
  const bool absent = probed == platform::FileError::NotFound;
  if (!stated) {
    st.known = platform::Status(folder, &st.status, /*follow=*/true) == platform::FileError::None;
  }
  // The match is appended once the folder is read: `folder` is `*dir`'s
  // text, which the listing is kept under.
  std::string& match = match_;
  bool found = false;
  *missing = ScanFolder(folder, st, absent,
                        [&](const char* entry) {
                          if (!SameIgnoringCase(entry, name)) {
                            return false;
                          }
                          match.assign(entry);
                          found = true;
                          return true;
                        }) &&
             absent;
  return found && append(match);
}

void Dos::ForgetListingsOf(const std::string& path) {
  // The folder's times move with the change, so a kept listing would not
  // serve anyway; forgetting it does not rely on that. Under any name of the
  // folder: the same folder by its device and inode.
  const std::string folder = Parent(path);
  platform::FileStatus st;
  const bool stated = platform::Status(folder, &st, /*follow=*/true) == platform::FileError::None;
  for (Listing& l : listings_) {
    if (l.folder == folder || (stated && l.inode == st.inode && l.device == st.device)) {
      l.read_ns = -1;
    }
  }
}

uint16_t Dos::Resolve(std::string_view name, std::string* path) const {
  return ResolveIn(directory_, name, path);
}

uint16_t Dos::ResolveIn(const std::string& directory, std::string_view name,
                        std::string* path) const {
  // An ASCIIZ name ends at its NUL; DOS pads names with blanks, so
  // trailing blanks are no part of the name.
  missing_ = false;
  name = name.substr(0, name.find('\0'));
  while (!name.empty() && name.back() == ' ') {
    name.remove_suffix(1);
  }
  std::string_view drive;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
#ifdef _WIN32
    // The host has drives too: an absolute name stays on the drive it names.
    if (name.size() > 2 && (name[2] == '\\' || name[2] == '/')) {
      drive = name.substr(0, 2);
    }
#endif
    name.remove_prefix(2);
  }
  if (name.empty()) {
    return dos_error::kFileNotFound;
  }
  const bool absolute = name.front() == '\\' || name.front() == '/';
  std::string& current = current_;
  bool listed = false;
  if (absolute) {
    current.assign(drive);
  } else {
    current.assign(directory.empty() ? "." : directory);
  }
  // The parts between separators, in order.
  for (size_t start = 0, i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') {
      continue;
    }
    const std::string_view part = name.substr(start, i - start);
    const bool first = start == 0;
    const bool last = i == name.size();
    start = i + 1;
    if (part.empty()) {
      if (first && absolute) {
        continue;
      }
      if (last) {
        return dos_error::kPathNotFound;  // "DIR\" names no file
      }
      continue;  // "A\\B" as "A\B"
    }
    if (part.size() > kLongestName) {
      return dos_error::kPathNotFound;  // as the host refuses it: no entry has it
    }
    if (part == "." || part == "..") {
      if (current.empty()) {
        current = "/";
      }
      current += '/';
      current += part;
    } else if (!AppendEntry(&current, part, &listed)) {
      if (!last) {
        return dos_error::kPathNotFound;
      }
      current += '/';
      current += part;  // a new file keeps the name as given
      missing_ = listed;
    }
    if (!last && !IsDirectory(current)) {
      return dos_error::kPathNotFound;
    }
  }
  if (!absolute && current.starts_with("./")) {
    current.erase(0, 2);
  }
  *path = current;
  return dos_error::kNone;
}

}  // namespace pc
