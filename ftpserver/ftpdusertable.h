#ifndef FTPDUSERTABLE_H
#define FTPDUSERTABLE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

// One component of a user's virtual folder tree. Children keep the order in which they were added.
struct FtpdMountNode
{
    FtpdMountNode *parent = nullptr;
    std::vector<std::unique_ptr<FtpdMountNode>> children;
    std::string name;        // empty for the root
    std::string localFolder; // empty: this component is not mounted
    std::string realFolder;  // localFolder with every link resolved: the fence for paths under it
};

enum FtpdRight { FtpdRead = 0, FtpdWrite = 1, FtpdList = 2, FtpdAdmin = 3 };

// One component of a user's permission tree; each right is -1 (not set here), 0 (denied) or 1.
struct FtpdPermNode
{
    FtpdPermNode *parent = nullptr;
    std::vector<std::unique_ptr<FtpdPermNode>> children;
    std::string name;
    int rights[4] = {-1, -1, -1, -1};
};

struct FtpdUser
{
    std::string password;
    std::unique_ptr<FtpdMountNode> mounts;
    std::unique_ptr<FtpdPermNode> permissions;
};

// The accounts of one engine run, filled by the configuration and only read while sessions run.
// User names compare byte by byte.
class FtpdUserTable
{
public:
    bool addUser(const std::string &name);
    bool setPassword(const std::string &name, const std::string &password);
    const FtpdMountNode *mounts(const std::string &name) const;
    const FtpdPermNode *permissions(const std::string &name) const;
    FtpdMountNode *mounts(const std::string &name);
    FtpdPermNode *permissions(const std::string &name);
    bool checkPassword(const std::string &name, const std::string &password) const;
    bool hasUser(const std::string &name) const { return m_users.count(name) != 0; }
    bool hasEmptyPassword(const std::string &name) const;
    size_t count() const { return m_users.size(); }
    // The local folders mounted for any user, each once.
    std::vector<std::string> mountFolders() const;

private:
    std::map<std::string, FtpdUser> m_users;
};

// Tree operations. Paths are normalised virtual paths; components compare without regard to case.
void addFtpMount(FtpdMountNode *root, const std::string &virtualPath, const std::string &localFolder,
                 const std::string &realFolder = std::string());
void ftpdSetPermission(FtpdPermNode *root, const std::string &virtualPath, int right, int value);
int ftpdPermission(const FtpdPermNode *root, const std::string &virtualPath, int right);
const FtpdMountNode *isFtpMountPoint(const std::string &virtualPath, const FtpdMountNode *root);

// Maps a virtual path onto the local path of the deepest mount that covers it (pure text, "/" as the
// separator). `fence` receives the resolved local folder of the mount that was used.
bool resolveFtpPath(const std::string &virtualPath, const FtpdMountNode *root, std::string &localPath,
                    std::string *fence = nullptr);

#endif
