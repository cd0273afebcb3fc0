#ifndef LEDSIZECACHE_H
#define LEDSIZECACHE_H

#include <QtGlobal>

class CLedProgram;
class CLedRegion;

// The download size that the property pages show, without rendering and hashing the files again
// each time a program or region is selected. A size is reused while the object's saved state (its
// project node, and the size and modification time of every file the node names) is unchanged,
// every picture its rendering read besides those (a picture inside a text) is still the same file
// (see FileStamp), and every file it rendered is still in down/; otherwise downFilesSize(false)
// runs again. Files
// modified in the last two seconds are never trusted: a rewrite within the clock's resolution
// could go unnoticed.
qint64 cachedDownFilesSize(CLedRegion *region);
qint64 cachedDownFilesSize(CLedProgram *program);

// Forgets every remembered size.
void clearDownSizeCache();
// How many sizes were computed (not reused) since the start; the benchmark and tests read it.
int downSizeComputations();

#endif // LEDSIZECACHE_H
