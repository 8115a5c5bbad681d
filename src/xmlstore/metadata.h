// What a replaced file must keep besides its bytes: owner, group, mode,
// ACL and the other extended attributes.
#ifndef TREEVAL_METADATA_H
#define TREEVAL_METADATA_H

#include <sys/stat.h>

// Gives the file open at to exactly the owner, group and permission bits
// (set-id bits included) in old, and the extended attributes (ACLs are the
// system.posix_acl_* ones) of the file open at from. False when any of them
// cannot be given exactly: the caller may not give the file away, or an
// attribute cannot be read or set. The caller then writes in place, where
// the inode keeps them all.
bool copyMetadata(int from, const struct stat& old, int to);

#endif
