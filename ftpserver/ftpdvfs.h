#ifndef FTPDVFS_H
#define FTPDVFS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct FtpdMountNode;

// One entry found by an enumeration.
struct FtpdFindData
{
    std::string name;
    bool isDir = false;
    uint64_t size = 0;
    int64_t mtime = 0; // seconds since 1970, UTC
};

struct FtpdFindSearch;

// The cursor of one enumeration: mounted children first, then the local entries.
struct FtpdFind
{
    FtpdFind();
    ~FtpdFind();
    std::string patternPath;
    std::string namePattern;
    const FtpdMountNode *mountParent = nullptr;
    size_t nextChild = 0;
    bool searchStarted = false;
    std::unique_ptr<FtpdFindSearch> search;
};

// The local path of a virtual path, refused when it (or the folder it would be made in) lies outside the
// mount that maps it, however links, "..", doubled slashes or absolute paths are written. With
// `beneath`, the mounted folder itself is refused too (for deleting and renaming).
bool ftpdLocalPath(const FtpdMountNode *root, const std::string &virtualPath, std::string &localPath,
                   bool beneath = false);

// Uploads are written beside their target under a hidden temporary name (the prefix below and six
// random characters) and take the target's name only when complete. Such names, and the longer
// ".<target>.part-XXXXXX" names earlier versions used, belong to the server: no client lists, reads,
// sizes, writes, renames or deletes them, and ftpdLocalPath refuses them.
constexpr const char *kFtpdPartPrefix = ".tallowd-part-";
bool ftpdIsPartName(const std::string &name);
// The mkostemp() pattern of a temporary upload file in folder.
std::string ftpdPartPattern(const std::string &folder);
// Removes temporary upload files that no upload writes any more (a crash leaves them) from the
// folders and their subfolders, links never followed; one modified within the last graceSeconds may
// still be written by another process and stays. Returns how many were removed.
size_t ftpdRemoveStaleParts(const std::vector<std::string> &folders, int graceSeconds);

// Replies and listing lines end at CR LF, so a name holding CR or LF (made on the served folder by
// other means; no client can send one) would end a reply or a listing line early and the client
// would read the rest as a reply of its own. Such entries are left out of every enumeration, so no
// listing shows them and no pattern finds them, and ftpdLocalPath refuses a virtual path holding
// either byte (a mount's name from the configuration file may).
bool ftpdBreaksLine(const std::string &name);

std::unique_ptr<FtpdFind> ftpdFindFirst(const FtpdMountNode *root, const std::string &patternPath, FtpdFindData &data);
bool ftpdFindNext(const FtpdMountNode *root, FtpdFind &cursor, FtpdFindData &data);
void closeFtpdFind(std::unique_ptr<FtpdFind> &cursor);

bool ftpdFileExists(const FtpdMountNode *root, const std::string &virtualPath);
bool ftpdIsDir(const FtpdMountNode *root, const std::string &virtualPath);

// Fills `lines` (entry name -> output line with CR LF) in the long form or names only. `now` is the
// reference time (0: the clock). False when nothing is found.
bool ftpdList(const FtpdMountNode *root, const std::string &virtualPath, bool namesOnly,
              std::map<std::string, std::string> &lines, int64_t now = 0);

enum FtpdOpenMode {
    FtpdOpenRead,          // existing file, reading
    FtpdOpenWriteExisting, // existing file, writing, nothing cut
    FtpdOpenWriteCreate    // file created when missing, writing, nothing cut
};

// A POSIX descriptor or -1. Folders never open.
int ftpdOpenFile(const FtpdMountNode *root, const std::string &virtualPath, FtpdOpenMode mode);
bool ftpdDeleteFile(const FtpdMountNode *root, const std::string &virtualPath);
bool ftpdMakeDir(const FtpdMountNode *root, const std::string &virtualPath);
bool ftpdRemoveDir(const FtpdMountNode *root, const std::string &virtualPath);
// Moves a file or folder; an existing target is never replaced.
bool ftpdRename(const FtpdMountNode *root, const std::string &from, const std::string &to);

#endif
