/*
 * Turns virtual paths into local file operations held inside the mounted folder, and enumerates
 * folders as one view of mounted children and local entries. Opening, deleting, making, removing
 * and renaming go through ftpdLocalPath, where insideFence compares the link-resolved path with
 * the mount's resolved folder. An enumeration is ftpdFindFirst, then ftpdFindNext on the same
 * cursor until it returns false, then closeFtpdFind; ftpdList and ftpdFileExists build on it. The
 * cursor points into the mount tree, so the tree must outlive it unchanged. ftpdRemoveStaleParts
 * works apart from this, on plain local folders.
 */
#include "ftpdvfs.h"

#include "ftpdformat.h"
#include "ftpdpath.h"
#include "ftpdusertable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// State of the local half of an enumeration: startSearch fills it once, nextLocal advances it. It
// owns dir, so dropping a cursor halfway still closes the directory.
struct FtpdFindSearch
{
    DIR *dir = nullptr;
    std::string folder;
    std::string pattern;
    std::string fence;
    bool single = false; // a name without wildcards: one stat, no folder read
    bool singleDone = false;

    ~FtpdFindSearch()
    {
        if (dir)
            ::closedir(dir);
    }
};

// Defined here because the unique_ptr member needs the complete FtpdFindSearch to delete it, and
// the header only forward-declares that type.
FtpdFind::FtpdFind() = default;
FtpdFind::~FtpdFind() = default;

namespace {

// On failure errno stays as realpath set it, and insideFence reads it right after; a step added
// here must not change it.
std::string realOf(const std::string &path, bool &ok)
{
    char *r = ::realpath(path.c_str(), nullptr);
    ok = r != nullptr;
    std::string out = r ? std::string(r) : std::string();
    std::free(r);
    return out;
}

// Compares text only, so both paths must already be resolved. The slash test keeps siblings apart:
// with fence /srv/a, /srv/a/x passes and /srv/ab does not.
bool within(const std::string &fence, const std::string &real)
{
    // The root already ends in the slash that the general test expects after the fence, so /etc
    // would fail there.
    if (fence == "/")
        return !real.empty() && real[0] == '/';
    return real == fence || (real.size() > fence.size() && real.compare(0, fence.size(), fence) == 0 && real[fence.size()] == '/');
}

// Is `local` (or the deepest folder of it that exists) inside `fence`?
bool insideFence(const std::string &fence, const std::string &local, bool beneath)
{
    if (fence.empty() || local.empty())
        return false;
    std::string probe = local;
    while (probe.size() > 1 && probe.back() == '/')
        probe.pop_back();
    // True while probe is still the full path. Once a missing tail has been cut off, ending at the
    // fence itself is allowed even with beneath, because the target then lies below it.
    bool whole = true;
    // With fence /srv/a and local /srv/a/new/x, where new is missing, this tries /srv/a/new/x,
    // /srv/a/new and then /srv/a, which resolves and passes. A path about to be created is thus
    // judged by its nearest existing folder.
    for (;;) {
        bool ok = false;
        const std::string real = realOf(probe, ok);
        if (ok) {
            if (!within(fence, real))
                return false;
            return !(beneath && whole && real == fence);
        }
        if (errno != ENOENT)
            return false; // a loop, a name too long, no permission: refuse rather than guess
        const size_t slash = probe.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        probe.erase(slash);
        whole = false;
    }
}

bool hasWildcard(const std::string &s)
{
    return s.find('*') != std::string::npos || s.find('?') != std::string::npos;
}

bool nameMatches(const std::string &pattern, const std::string &name)
{
    if (ftpWildcardMatch(pattern, name))
        return true;
    // "*.*" also takes names without a dot, as mounted children are matched.
    return name.find('.') == std::string::npos && name != "." && name != ".." && ftpWildcardMatch(pattern, name + ".");
}

// stat follows links, so a link is reported with its target's type, size and time, and a dangling
// one gives false. data is written only after stat succeeds.
bool fillFromStat(const std::string &path, const std::string &name, FtpdFindData &data)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    data.name = name;
    data.isDir = S_ISDIR(st.st_mode);
    data.size = data.isDir ? 0 : static_cast<uint64_t>(st.st_size);
    data.mtime = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool startSearch(FtpdFindSearch &s, const std::string &local, const std::string &fence, FtpdFindData &data);

bool nextLocal(FtpdFindSearch &s, FtpdFindData &data)
{
    if (s.single) {
        if (s.singleDone)
            return false;
        // Set before the tests, so a refused or missing name ends the search instead of being
        // tried again.
        s.singleDone = true;
        const std::string path = s.folder + "/" + s.pattern;
        return !ftpdIsPartName(s.pattern) && !ftpdBreaksLine(s.pattern) && insideFence(s.fence, path, false)
            && fillFromStat(path, s.pattern, data);
    }
    if (!s.dir)
        return false;
    while (dirent *e = ::readdir(s.dir)) {
        const std::string name = e->d_name;
        if (!nameMatches(s.pattern, name) || ftpdIsPartName(name) || ftpdBreaksLine(name))
            continue;
        const std::string path = s.folder + "/" + name;
        // Entries of a known type other than a link lie directly in the folder that startSearch
        // has checked. DT_UNKNOWN comes from file systems that report no type, so those are tested
        // like links. The dot entries are exempt, as ".." of a mounted folder resolves outside the
        // fence; ftpdList drops them.
        if (name != "." && name != "..") {
            // A link is shown only when it stays inside the mount.
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                if (!insideFence(s.fence, path, false))
                    continue;
            }
        }
        // A file that vanished since readdir or a dangling link fails here and is passed over, so
        // one such entry does not cut the enumeration short.
        if (fillFromStat(path, name, data))
            return true;
    }
    return false;
}

bool startSearch(FtpdFindSearch &s, const std::string &local, const std::string &fence, FtpdFindData &data)
{
    const size_t slash = local.rfind('/');
    if (slash == std::string::npos)
        return false;
    s.folder = slash == 0 ? "/" : local.substr(0, slash);
    s.pattern = local.substr(slash + 1);
    s.fence = fence;
    if (s.pattern.empty())
        return false;
    if (!insideFence(fence, s.folder, false))
        return false;
    if (!hasWildcard(s.pattern)) {
        s.single = true;
    } else {
        s.dir = ::opendir(s.folder.c_str());
        if (!s.dir)
            return false;
    }
    return nextLocal(s, data);
}

bool resolveWithFence(const FtpdMountNode *root, const std::string &vpath, std::string &local, std::string &fence)
{
    return resolveFtpPath(vpath, root, local, &fence) && !local.empty();
}

} // namespace

bool ftpdIsPartName(const std::string &name)
{
    if (name.compare(0, std::strlen(kFtpdPartPrefix), kFtpdPartPrefix) == 0)
        return true;
    // ".<target>.part-XXXXXX"
    static const std::string older = ".part-";
    // Counts back from the end: six characters, then the marker, with at least one character
    // between it and the leading dot. The shortest match, such as .a.part-XXXXXX, has 14
    // characters, and its marker starts at 14 - 6 - 6 = 2.
    return name.size() > 1 + older.size() + 6 && name[0] == '.'
        && name.compare(name.size() - 6 - older.size(), older.size(), older) == 0;
}

std::string ftpdPartPattern(const std::string &folder)
{
    return folder + "/" + kFtpdPartPrefix + "XXXXXX";
}

namespace {

// visited is shared by all levels, so once the limit is passed each calling level also stops at
// its next entry.
void removeStaleIn(const std::string &folder, std::time_t before, int depth, size_t &visited, size_t &removed)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent *e = ::readdir(dir)) {
        // A mount over a huge tree is not walked to its end at every start.
        if (++visited > 200000)
            break;
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat st{};
        // With lstat a link is neither a folder nor a regular file, so it is not entered or
        // removed.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < 32)
                removeStaleIn(path, before, depth + 1, visited, removed);
        } else if (S_ISREG(st.st_mode) && ftpdIsPartName(name) && st.st_mtime < before) {
            if (::unlink(path.c_str()) == 0)
                ++removed;
        }
    }
    ::closedir(dir);
}

} // namespace

// One cut-off time and one visit budget serve all folders, so a huge first folder can use up the
// budget of the later ones. With graceSeconds 3600, a file modified exactly 3600 seconds ago
// stays, since only strictly older ones go.
size_t ftpdRemoveStaleParts(const std::vector<std::string> &folders, int graceSeconds)
{
    const std::time_t before = std::time(nullptr) - graceSeconds;
    size_t visited = 0, removed = 0;
    for (const std::string &folder : folders)
        removeStaleIn(folder, before, 0, visited, removed);
    return removed;
}

bool ftpdBreaksLine(const std::string &name)
{
    return name.find_first_of("\r\n") != std::string::npos;
}

bool ftpdLocalPath(const FtpdMountNode *root, const std::string &virtualPath, std::string &localPath, bool beneath)
{
    localPath.clear();
    if (ftpdBreaksLine(virtualPath))
        return false;
    std::string fence;
    if (!resolveWithFence(root, virtualPath, localPath, fence))
        return false;
    // Slashes come off a copy, so that a temporary name written with a trailing slash is still
    // recognised while localPath keeps its spelling.
    std::string last = localPath;
    while (last.size() > 1 && last.back() == '/')
        last.pop_back();
    if (ftpdIsPartName(last.substr(last.rfind('/') + 1))) {
        localPath.clear();
        return false;
    }
    if (!insideFence(fence, localPath, beneath)) {
        localPath.clear();
        return false;
    }
    return true;
}

std::unique_ptr<FtpdFind> ftpdFindFirst(const FtpdMountNode *root, const std::string &patternPath, FtpdFindData &data)
{
    const size_t slash = patternPath.rfind('/');
    if (slash == std::string::npos || !root)
        return nullptr;
    auto cursor = std::make_unique<FtpdFind>();
    cursor->patternPath = patternPath;
    cursor->namePattern = patternPath.substr(slash + 1);
    const std::string folder = patternPath.substr(0, slash);
    cursor->mountParent = isFtpMountPoint(folder, root);
    cursor->nextChild = 0;
    if (!ftpdFindNext(root, *cursor, data))
        return nullptr;
    return cursor;
}

bool ftpdFindNext(const FtpdMountNode *root, FtpdFind &cursor, FtpdFindData &data)
{
    while (cursor.mountParent && cursor.nextChild < cursor.mountParent->children.size()) {
        // nextChild moves on before any test, so a skipped child is not met again.
        const FtpdMountNode *child = cursor.mountParent->children[cursor.nextChild++].get();
        if (ftpdBreaksLine(child->name))
            continue;
        std::string probe = child->name;
        if (probe.find('.') == std::string::npos)
            probe += '.';
        if (!ftpWildcardMatch(cursor.namePattern, probe))
            continue;
        data = FtpdFindData();
        if (!child->localFolder.empty() && fillFromStat(child->localFolder, child->name, data))
            return true;
        // Reached when the component has no local folder or stat fails on it. It is still reported
        // as a folder, with a fixed date, so mounts below it stay visible.
        data = FtpdFindData();
        data.name = child->name;
        data.isDir = true;
        data.mtime = 315532800; // 1980-01-01 00:00:00 UTC
        return true;
    }
    if (!cursor.searchStarted) {
        // Set before anything can fail, so a failed start is not repeated: later calls find no
        // search, or one that yields nothing, and return false.
        cursor.searchStarted = true;
        std::string local, fence;
        if (!resolveWithFence(root, cursor.patternPath, local, fence))
            return false;
        cursor.search = std::make_unique<FtpdFindSearch>();
        return startSearch(*cursor.search, local, fence, data);
    }
    return cursor.search && nextLocal(*cursor.search, data);
}

void closeFtpdFind(std::unique_ptr<FtpdFind> &cursor)
{
    cursor.reset();
}

// Works by enumeration, so a folder counts as well as a file, and a wildcard in the last component
// is satisfied by any match.
bool ftpdFileExists(const FtpdMountNode *root, const std::string &virtualPath)
{
    FtpdFindData data;
    std::unique_ptr<FtpdFind> f = ftpdFindFirst(root, virtualPath, data);
    const bool found = f != nullptr;
    closeFtpdFind(f);
    return found;
}

bool ftpdIsDir(const FtpdMountNode *root, const std::string &virtualPath)
{
    // Asked before the disk, because a mount tree component is a folder even with no local folder
    // behind it.
    if (isFtpMountPoint(virtualPath, root))
        return true;
    std::string local, fence;
    if (!resolveFtpPath(virtualPath, root, local, &fence))
        return true; // a path that maps to nothing counts as a folder; listing it then finds nothing
    if (local.empty() || !insideFence(fence, local, false))
        return false;
    struct stat st{};
    return ::stat(local.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ftpdList(const FtpdMountNode *root, const std::string &virtualPath, bool namesOnly,
              std::map<std::string, std::string> &lines, int64_t now)
{
    static const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A folder is listed through the pattern "*" beneath it; any other path is its own pattern, so
    // a plain file gives one line.
    const std::string pattern = ftpdIsDir(root, virtualPath) ? combineFtpPath(virtualPath, "*") : virtualPath;
    FtpdFindData data;
    std::unique_ptr<FtpdFind> f = ftpdFindFirst(root, pattern, data);
    if (!f)
        return false;

    // Entries newer than a year before today show the time, older ones the year.
    const std::time_t t = now ? static_cast<std::time_t>(now) : std::time(nullptr);
    std::tm ref{};
    gmtime_r(&t, &ref);
    // Only calendar days are compared. With now on 2024-06-15, ref is 2023-06-15: a file from
    // 2023-06-16 shows its time, one from 2023-06-15 shows 2023.
    ref.tm_year -= 1;

    do {
        if (data.name == "." || data.name == "..")
            continue;
        std::string line;
        if (namesOnly) {
            line = data.name;
            if (data.isDir)
                line += '/';
        } else {
            const std::time_t mt = static_cast<std::time_t>(data.mtime);
            std::tm w{};
            gmtime_r(&mt, &w);
            line = ftpdFormat("%c--------- 1 ftp ftp %10llu %s %2u ", data.isDir ? 'd' : '-',
                              static_cast<unsigned long long>(data.size), kMonths[w.tm_mon % 12],
                              static_cast<unsigned>(w.tm_mday));
            bool recent;
            if (w.tm_year != ref.tm_year)
                recent = w.tm_year > ref.tm_year;
            else if (w.tm_mon != ref.tm_mon)
                recent = w.tm_mon > ref.tm_mon;
            else
                recent = w.tm_mday > ref.tm_mday;
            if (recent)
                line += ftpdFormat("%.2u:%.2u ", static_cast<unsigned>(w.tm_hour), static_cast<unsigned>(w.tm_min));
            else
                line += ftpdFormat("%5u ", static_cast<unsigned>(w.tm_year + 1900));
            line += data.name;
        }
        line += "\r\n";
        // The map sorts by name and keeps one line for each: a local entry, found later, replaces
        // a mounted child of the same name.
        lines[data.name] = line;
    } while (ftpdFindNext(root, *f, data));
    closeFtpdFind(f);
    return true;
}

int ftpdOpenFile(const FtpdMountNode *root, const std::string &virtualPath, FtpdOpenMode mode)
{
    std::string local;
    if (!ftpdLocalPath(root, virtualPath, local))
        return -1;
    int flags = O_CLOEXEC;
    switch (mode) {
    case FtpdOpenRead: flags |= O_RDONLY; break;
    // realpath reports a dangling link as missing, so insideFence judges it by its folder.
    // O_NOFOLLOW makes open fail on a link as last component, so the create mode below cannot make
    // a file at the link's target.
    case FtpdOpenWriteExisting: flags |= O_WRONLY | O_NOFOLLOW; break;
    case FtpdOpenWriteCreate: flags |= O_WRONLY | O_CREAT | O_NOFOLLOW; break;
    }
    const int fd = ::open(local.c_str(), flags, 0644);
    if (fd < 0)
        return -1;
    // A folder can be opened for reading, so the type is checked on the descriptor.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

bool ftpdDeleteFile(const FtpdMountNode *root, const std::string &virtualPath)
{
    std::string local;
    if (!ftpdLocalPath(root, virtualPath, local, true))
        return false;
    struct stat st{};
    // lstat and unlink act on a link itself, so deleting a link leaves its target alone.
    if (::lstat(local.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(local.c_str()) == 0;
}

bool ftpdMakeDir(const FtpdMountNode *root, const std::string &virtualPath)
{
    std::string local;
    if (!ftpdLocalPath(root, virtualPath, local))
        return false;
    // Makes one level only: a missing parent or an existing name fails.
    return ::mkdir(local.c_str(), 0755) == 0;
}

bool ftpdRemoveDir(const FtpdMountNode *root, const std::string &virtualPath)
{
    std::string local;
    if (!ftpdLocalPath(root, virtualPath, local, true))
        return false;
    // rmdir takes empty folders only, so contents must be deleted first.
    return ::rmdir(local.c_str()) == 0;
}

bool ftpdRename(const FtpdMountNode *root, const std::string &from, const std::string &to)
{
    std::string a, b;
    if (!ftpdLocalPath(root, from, a, true) || !ftpdLocalPath(root, to, b, true))
        return false;
    while (a.size() > 1 && a.back() == '/')
        a.pop_back();
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two mean the flag is not supported. EINVAL also comes from moving a folder into
    // itself, and the plain rename below then fails as well.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: refuse when the target exists.
    struct stat st{};
    // Only ENOENT shows that the target is free. lstat also counts a dangling link as existing,
    // which stat would miss.
    if (::lstat(b.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(a.c_str(), b.c_str()) == 0;
}
