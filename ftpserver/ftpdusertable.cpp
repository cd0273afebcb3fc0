/*
 * Keeps each user's password together with two trees, one mapping virtual folders to local ones
 * and one holding rights, and answers look-ups on them. A user has to be added before a password
 * can be set or the trees fetched and filled. Insertion walks a virtual path and creates the nodes
 * it lacks, while path resolution and right look-ups descend from the root and fall back towards
 * it, so the deepest node with an answer wins. Both sides share one name comparison, so they agree
 * on which names are equal.
 */
#include "ftpdusertable.h"
#include "ftpdformat.h"

#include <algorithm>
#include <cctype>

bool FtpdUserTable::addUser(const std::string &name)
{
    // Has to come before the operator[] below, which would return an existing entry and let its
    // trees be replaced.
    if (m_users.count(name))
        return false;
    FtpdUser &u = m_users[name];
    u.mounts = std::make_unique<FtpdMountNode>();
    u.permissions = std::make_unique<FtpdPermNode>();
    // Zeros on the root end the upward search in ftpdPermission, where -1 means "no answer here".
    for (int &r : u.permissions->rights)
        r = 0; // a user without Allow lines may do nothing
    return true;
}

bool FtpdUserTable::setPassword(const std::string &name, const std::string &password)
{
    auto it = m_users.find(name);
    if (it == m_users.end())
        return false;
    it->second.password = password;
    return true;
}

const FtpdMountNode *FtpdUserTable::mounts(const std::string &name) const
{
    auto it = m_users.find(name);
    return it == m_users.end() ? nullptr : it->second.mounts.get();
}

const FtpdPermNode *FtpdUserTable::permissions(const std::string &name) const
{
    auto it = m_users.find(name);
    return it == m_users.end() ? nullptr : it->second.permissions.get();
}

// The table keeps ownership. For an unknown user the result is null, which addFtpMount ignores
// silently.
FtpdMountNode *FtpdUserTable::mounts(const std::string &name)
{
    auto it = m_users.find(name);
    return it == m_users.end() ? nullptr : it->second.mounts.get();
}

FtpdPermNode *FtpdUserTable::permissions(const std::string &name)
{
    auto it = m_users.find(name);
    return it == m_users.end() ? nullptr : it->second.permissions.get();
}

bool FtpdUserTable::checkPassword(const std::string &name, const std::string &password) const
{
    auto it = m_users.find(name);
    if (it == m_users.end())
        return false;
    const std::string &stored = it->second.password;
    // Compare every byte whatever the first difference, so the reply time tells nothing.
    unsigned diff = static_cast<unsigned>(stored.size() ^ password.size());
    // The loop length follows the supplied password, with 0 standing in past the end of the stored
    // one. The size XOR above catches what this misses: "ab" against a stored "abc" gives 3 ^ 2 =
    // 1, so diff stays non-zero though both bytes match.
    for (size_t i = 0; i < password.size(); ++i)
        diff |= static_cast<unsigned char>(password[i]) ^ static_cast<unsigned char>(i < stored.size() ? stored[i] : 0);
    return diff == 0;
}

// Also true for a user who was added but never given a password; false for an unknown one.
bool FtpdUserTable::hasEmptyPassword(const std::string &name) const
{
    auto it = m_users.find(name);
    return it != m_users.end() && it->second.password.empty();
}

namespace {

bool sameNoCase(const std::string &a, const char *b, size_t len)
{
    return ftpdSameNoCase(a.data(), a.size(), b, len);
}

template <typename Node>
Node *findChild(Node *node, const char *name, size_t len)
{
    for (auto &c : node->children) {
        if (sameNoCase(c->name, name, len))
            return c.get();
    }
    return nullptr;
}

// Walks the components after the first character, creating missing nodes; returns the node of the
// last non-empty component (the root for "/"; a trailing "/" adds nothing).
template <typename Node>
Node *walkCreate(Node *root, const std::string &path)
{
    Node *node = root;
    // The first character is skipped unchecked, so paths must begin with "/". An empty path yields
    // the root.
    size_t pos = 1;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > pos) {
            Node *child = findChild(node, path.data() + pos, next - pos);
            if (!child) {
                auto fresh = std::make_unique<Node>();
                fresh->parent = node;
                fresh->name = path.substr(pos, next - pos);
                // Take the raw pointer before the move empties `fresh`. The node itself stays put
                // when the vector grows, so parent pointers remain valid.
                child = fresh.get();
                node->children.push_back(std::move(fresh));
            }
            node = child;
        }
        pos = next + 1;
    }
    return node;
}

// Splits off the first component of `text` (up to the first "/"). Returns false when nothing follows.
bool splitFirst(const std::string &text, size_t from, size_t &compEnd)
{
    compEnd = text.find('/', from);
    if (compEnd == std::string::npos) {
        compEnd = text.size();
        return false;
    }
    return true;
}

template <typename Node>
const Node *matchAmong(const std::vector<const Node *> &list, const std::string &text, size_t from, size_t end)
{
    for (const Node *n : list) {
        if (sameNoCase(n->name, text.data() + from, end - from))
            return n;
    }
    return nullptr;
}

// Borrowed pointers only. They let the recursive look-ups treat the lone root and a node's
// children alike.
template <typename Node>
std::vector<const Node *> childList(const Node *node)
{
    std::vector<const Node *> out;
    out.reserve(node->children.size());
    for (auto &c : node->children)
        out.push_back(c.get());
    return out;
}

// Returns the right from the deepest matching node that has one, or -1. For "/pub/in" the empty
// text before the first "/" matches the unnamed root, then "pub", then "in"; if "in" is missing or
// holds -1, the value of "pub" is used, then that of the root.
int permissionAmong(const std::vector<const FtpdPermNode *> &list, const std::string &path, size_t from, int right)
{
    size_t end;
    const bool more = splitFirst(path, from, end);
    const FtpdPermNode *n = matchAmong(list, path, from, end);
    if (!n)
        return -1;
    if (more) {
        const int deeper = permissionAmong(childList(n), path, end + 1, right);
        if (deeper != -1)
            return deeper;
    }
    return n->rights[right];
}

bool resolveAmong(const std::vector<const FtpdMountNode *> &list, const std::string &path, size_t from,
                  std::string &local, std::string *fence)
{
    size_t end;
    const bool more = splitFirst(path, from, end);
    const FtpdMountNode *n = matchAmong(list, path, from, end);
    if (!n) {
        local.clear();
        return false;
    }
    // A full match succeeds even if the node has no folder of its own, as with one created only on
    // the way to a deeper mount; `local` is then empty.
    if (!more) {
        local = n->localFolder;
        if (fence)
            *fence = n->realFolder;
        return true;
    }
    // Deeper mounts go first. A failed attempt clears `local` but leaves `fence` alone, and the
    // code below then tries this node.
    if (resolveAmong(childList(n), path, end + 1, local, fence))
        return true;
    if (n->localFolder.empty()) {
        local.clear();
        return false;
    }
    // With "/pub" mounted on "/srv/pub", "/pub/a/b.txt" has no node for "a", so the rest "a/b.txt"
    // is appended to give "/srv/pub/a/b.txt". The fence is the real folder of the same node, so
    // the two belong together.
    local = n->localFolder + "/" + path.substr(end + 1);
    if (fence)
        *fence = n->realFolder;
    return true;
}

} // namespace

// Mounting the same virtual path again overwrites its folders.
void addFtpMount(FtpdMountNode *root, const std::string &virtualPath, const std::string &localFolder,
                 const std::string &realFolder)
{
    if (!root)
        return;
    FtpdMountNode *node = walkCreate(root, virtualPath);
    node->localFolder = localFolder;
    node->realFolder = realFolder.empty() ? localFolder : realFolder;
}

void ftpdSetPermission(FtpdPermNode *root, const std::string &virtualPath, int right, int value)
{
    if (!root || right < 0 || right > 3)
        return;
    FtpdPermNode *node = walkCreate(root, virtualPath);
    node->rights[right] = value;
}

// Gives -1 for a null root, a right outside 0 to 3, a path such as "pub" whose first component is
// not empty, or when no matching node holds a value.
int ftpdPermission(const FtpdPermNode *root, const std::string &virtualPath, int right)
{
    if (!root || right < 0 || right > 3)
        return -1;
    return permissionAmong({root}, virtualPath, 0, right);
}

// Unlike resolveFtpPath this needs a node for the whole path, with no fallback to a parent. The
// leading "/" is optional, but a trailing one gives null except for "/" itself. The node found may
// have no folder.
const FtpdMountNode *isFtpMountPoint(const std::string &virtualPath, const FtpdMountNode *root)
{
    if (!root)
        return nullptr;
    if (virtualPath.empty() || virtualPath == "/")
        return root;
    if (virtualPath.back() == '/')
        return nullptr;
    const FtpdMountNode *node = root;
    size_t pos = virtualPath[0] == '/' ? 1 : 0;
    // The last component sets pos to size + 1, which ends the loop. A doubled "/" inside the path
    // gives an empty name to look up among the children.
    while (pos <= virtualPath.size()) {
        size_t next = virtualPath.find('/', pos);
        if (next == std::string::npos)
            next = virtualPath.size();
        const FtpdMountNode *child = nullptr;
        for (auto &c : node->children) {
            if (sameNoCase(c->name, virtualPath.data() + pos, next - pos)) {
                child = c.get();
                break;
            }
        }
        if (!child)
            return nullptr;
        node = child;
        pos = next + 1;
    }
    return node;
}

bool resolveFtpPath(const std::string &virtualPath, const FtpdMountNode *root, std::string &localPath,
                    std::string *fence)
{
    if (!root) {
        localPath.clear();
        return false;
    }
    return resolveAmong({root}, virtualPath, 0, localPath, fence);
}

namespace {

// Visits parents before children, skips nodes without a folder and drops repeats by exact text, so
// two spellings of one folder are both listed.
void collectMountFolders(const FtpdMountNode *node, std::vector<std::string> &out)
{
    if (!node)
        return;
    const std::string &folder = node->realFolder.empty() ? node->localFolder : node->realFolder;
    if (!folder.empty() && std::find(out.begin(), out.end(), folder) == out.end())
        out.push_back(folder);
    for (const auto &child : node->children)
        collectMountFolders(child.get(), out);
}

} // namespace

// `out` is shared across users, so a folder mounted for several of them appears once.
std::vector<std::string> FtpdUserTable::mountFolders() const
{
    std::vector<std::string> out;
    for (const auto &user : m_users)
        collectMountFolders(user.second.mounts.get(), out);
    return out;
}
