#pragma once
// Paths below a root folder that no symbolic link may lead out of: the
// folders and files a batch makes below its --dest folder. The root is taken
// as named (a link the user names is followed); below it each name is looked
// at as it is, one folder at a time from the root's descriptor, and a
// symbolic link on the way, to anything or to nothing, is refused, never
// followed. `below` is a path relative to the root; "." and empty parts are
// skipped, a ".." is refused (EXDEV).
//
// A refused link gives ELOOP as the reason and its path (the root joined with
// the part of `below` up to the link) in *link, when asked for.

#include <string>

#include "platform/file.h"

namespace platform {

// What is at `below` under root, without following a link: the kind of the
// entry (None also when a folder on the way is missing) and, for a link met
// on the way or at the entry itself, its path. False with the reason in
// *reason when the OS fails to tell.
struct EntryBelow {
  PathKind kind = PathKind::None;  // meaningful when link is empty
  std::string link;                // the link in the way; empty for none
};
bool LookBelow(const char* root, const char* below, EntryBelow& entry, int* reason = nullptr);

// Makes root (as MakeFolders does, the root's own path followed) and then
// the folders of `below` that are missing (0777 less the umask). False with
// the reason in *reason: ELOOP for a link in the way, ENOTDIR where a part
// is no folder.
bool MakeFoldersBelow(const char* root, const char* below, int* reason, std::string* link = nullptr);

// FileCreateReplacing for the file `below` names under root: its folder
// opened without following a link, the existing entry looked at without
// following it (a link there, also a dangling one, refuses the create with
// ELOOP), the temporary made and renamed within that folder's descriptor.
// A FIFO or a character device there is written as it is, opened without
// following a link too.
File* FileCreateReplacingBelow(const char* root, const char* below, ReplaceRule rule = ReplaceRule::Replace,
                               int* reason = nullptr, LitterRule litter = LitterRule::Remove);

// RemoveLeftTemporaries for the folder `folderBelow` names under root ("":
// the root), opened without following a link; nothing is removed where one
// is in the way.
void RemoveLeftTemporariesBelow(const char* root, const char* folderBelow);

}  // namespace platform
