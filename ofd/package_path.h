// Names inside a document package. A member name is a relative path of
// '/'-separated segments with no "." or ".." segment, no backslash and no
// NUL; a reference in a part (FileRef, BaseLoc, DocRoot, ...) is absolute
// ("/Doc_0/Document.xml", from the package root) or relative to the folder
// of the part that names it, and never leaves the package.
#ifndef OESQX_OFD_PACKAGE_PATH_H
#define OESQX_OFD_PACKAGE_PATH_H

#include <string>

namespace oesqx::ofd {

// True for a name a package member may have (a trailing '/' marks a folder).
bool IsSafeMemberName(const std::string& name);

// The member name `ref` points to when written in the part `from` (a
// member name; "" for the package root). False when the reference is
// empty, climbs above the root or holds a character a name may not.
bool ResolveReference(const std::string& from, const std::string& ref, std::string* name);

// The folder of a member name, with its final '/' ("" at the root).
std::string FolderOf(const std::string& name);

}  // namespace oesqx::ofd

#endif
