// The device centre's operations on the management service: log-in, the unit tree, FTP servers
// and resources, and the records of the management dialogs. They live beside the SOAP client, so
// the device centre's own library does not depend on it.
#include "cdmcenter.h"

#include <QDebug>
#include <QPair>
#include <QPointer>
#include <QSet>

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cledcmdbuilder.h"
#include "csoaptrans.h"
#include "csvrrecords.h"
#include "ctaskinfo.h"
#include "ledframe.h"
#include "svrreplies.h"

namespace {

// The record's own member, found by name in any case.
cJSON *memberOf(const cJSON *node, const char *name)
{
    return cJSON_IsObject(node) ? cJSON_GetObjectItem(node, name) : nullptr;
}

bool isHexText(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// The text as it stands inside a JSON string (without the quotes).
QString jsonStringBody(const QString &s)
{
    cJSON *item = cJSON_CreateString(s.toUtf8().constData());
    QString printed = jsonToString(item);
    cJSON_Delete(item);
    return printed.mid(1, printed.size() - 2);
}

} // namespace

namespace {

// An answer that lists records: a JSON array, or one record object.
bool isRecordList(const QByteArray &answer)
{
    cJSON *root = answer.isEmpty() ? nullptr : cJSON_ParseWithLength(answer.constData(), size_t(answer.size()));
    const bool list = root && (cJSON_IsArray(root) || cJSON_IsObject(root));
    cJSON_Delete(root);
    return list;
}

} // namespace

void CDMCenter::login(QObject *context, std::function<void(int result)> done, SvrRequestKind kind)
{
    if (!p_soapTrans) {
        later(context, [done] { done(2); });
        return;
    }
    p_soapTrans->login(strUser, loginDigest(), context, [this, done](const QString &answer) {
        done(takeLoginAnswer(answer.toUtf8()));
    }, kind);
}

void CDMCenter::withSession(QObject *context, std::function<void()> go, SvrRequestKind kind)
{
    if (!p_soapTrans || p_soapTrans->bLogin) {
        later(context, std::move(go));
        return;
    }
    // Background work that finds the session closed logs in again in the background: nobody
    // waits for that log-in either.
    login(context, [go](int) { go(); }, kind);
}

void CDMCenter::later(QObject *context, std::function<void()> run)
{
    QObject *owner = context ? context : this;
    // What runs uses the centre: it is dropped when the centre went first. A caller that must
    // keep the window out of the way until its answers are in holds the busy state itself (the
    // client holds it only while an operator's requests wait): background work such as an
    // upload's record leaves the window free throughout.
    const QPointer<CDMCenter> centre(this);
    QMetaObject::invokeMethod(owner, [centre, run = std::move(run)] {
        if (centre)
            run();
    }, Qt::QueuedConnection);
}

int CDMCenter::takeLoginAnswer(const QByteArray &answer)
{
    if (answer.isEmpty())
        return -1;
    QString creator = gCmdBuilder ? gCmdBuilder->attr.strCreator : QString();
    bool fullRight = gCmdBuilder && gCmdBuilder->attr.bFullRight;
    int result = p_soapTrans->parseData_login(answer.constData(), strSvrIP, iSvrPort, creator, strUnitID, fullRight);
    if (gCmdBuilder) {
        gCmdBuilder->attr.strCreator = creator;
        gCmdBuilder->attr.bFullRight = fullRight ? 1 : 0;
    }
    // Success means a session: an answer "0" without the login record opens none.
    if (result == 0 && !p_soapTrans->bLogin)
        result = 2;
    qDebug() << "login" << strUser << "result" << result;
    return result;
}

void CDMCenter::getUnit(QObject *context, std::function<void(bool ok, cJSON *tree)> done)
{
    if (!p_soapTrans) {
        later(context, [done] { done(false, nullptr); });
        return;
    }
    withSession(context, [this, context, done] {
        if (!p_soapTrans) {
            done(false, nullptr);
            return;
        }
        // The unit id is the session's: read once the log-in (if any) is in.
        const QString unitId = strUnitID;
        p_soapTrans->getRecordList(CSoapTrans::makeCondition(QStringLiteral("id"), QStringLiteral("value"), unitId),
                                   1, 1, SvrModels::Unit, context, [done, unitId](const QString &text) {
            const QByteArray answer = text.toUtf8();
            cJSON *tree = nullptr;
            bool ok = false;
            cJSON *root = answer.isEmpty() ? nullptr : cJSON_Parse(answer.constData());
            if (root) {
                ok = CSoapTrans::parseData_node(root, &tree, SvrModels::Unit);
                cJSON_Delete(root);
            }
            // The unit's id and whether it came whole; not its record.
            qDebug() << "getUnit" << unitId << ok;
            done(ok, tree);
        });
    });
}

void collectUnitIds(cJSON *node, QString &ids)
{
    // Iterative, so a deep tree cannot exhaust the stack.
    std::vector<const cJSON *> pending{node};
    while (!pending.empty()) {
        const cJSON *n = pending.back();
        pending.pop_back();
        const cJSON *type = memberOf(n, "type");
        if (!cJSON_IsNumber(type) || type->valueint != SvrModels::Unit)
            continue;
        const cJSON *id = memberOf(n, "id");
        if (!id)
            continue;
        if (!ids.isEmpty())
            ids += QLatin1Char(',');
        ids += QString::number(jsonInt(id));
        // Pushed last to first, so the first child is taken next: units come out depth first, in order.
        const size_t mark = pending.size();
        const cJSON *child = memberOf(n, "child");
        for (const cJSON *c = cJSON_IsArray(child) ? child->child : nullptr; c; c = c->next)
            pending.push_back(c);
        std::reverse(pending.begin() + std::ptrdiff_t(mark), pending.end());
    }
}

void CDMCenter::updateUnitIDs()
{
    if (!gCmdBuilder)
        return;
    gCmdBuilder->attr.strUnitIds.clear();
    if (gUnitTree)
        collectUnitIds(gUnitTree, gCmdBuilder->attr.strUnitIds);
    qDebug() << "updateUnitIDs():" << gCmdBuilder->attr.strUnitIds;
}

void CDMCenter::clearFtpSvrMap()
{
    if (!p_mapFtpSvr)
        return;
    qDeleteAll(*p_mapFtpSvr);
    p_mapFtpSvr->clear();
}

void CDMCenter::reloadAll(int model, QObject *context, const std::function<void()> &clear,
                          const std::function<bool(const QByteArray &)> &take, SvrDone done)
{
    if (!p_soapTrans) {
        clear();
        later(context, [done] { done(false); });
        return;
    }
    withSession(context, [this, model, context, clear, take, done] {
        if (!p_soapTrans) {
            done(false);
            return;
        }
        p_soapTrans->getRecordList(QStringLiteral("{}"), 0, 0, model, context,
                                   [clear, take, done](const QString &text) {
            // Until the answer is in, the records loaded before stay.
            clear();
            done(take(text.toUtf8()));
        });
    });
}

void CDMCenter::updateFtpSvr(QObject *context, SvrDone done)
{
    if (!p_mapFtpSvr)
        p_mapFtpSvr = new QMap<QString, CFtpSvrInfo *>;
    reloadAll(SvrModels::FtpSvr, context, [this] { clearFtpSvrMap(); },
              [this](const QByteArray &answer) {
                  if (!p_mapFtpSvr)
                      p_mapFtpSvr = new QMap<QString, CFtpSvrInfo *>;
                  return CSoapTrans::parseData_ftpSvr(answer.constData(), p_mapFtpSvr);
              },
              std::move(done));
}

QString CDMCenter::getFtpSvrId(const QString &url)
{
    if (!p_mapFtpSvr)
        return QString();
    for (const CFtpSvrInfo *info : qAsConst(*p_mapFtpSvr)) {
        if (info && info->url == url)
            return info->id;
    }
    return QString();
}

void CDMCenter::clearResList()
{
    if (!p_lstRes)
        return;
    qDeleteAll(*p_lstRes);
    p_lstRes->clear();
}

void CDMCenter::updateResInfo(QObject *context, SvrDone done)
{
    if (!p_lstRes)
        p_lstRes = new QMap<QString, CResInfo *>;
    reloadAll(SvrModels::Resource, context, [this] { clearResList(); },
              [this](const QByteArray &answer) {
                  if (!p_lstRes)
                      p_lstRes = new QMap<QString, CResInfo *>;
                  return CSoapTrans::parseData_resList(answer.constData(), p_lstRes);
              },
              std::move(done));
}

void CDMCenter::getChildRecords(cJSON *node, int kind, const QString &field, QObject *context, SvrDone done)
{
    if (!p_soapTrans || !node) {
        later(context, [done] { done(false); });
        return;
    }
    const QString parentId = QString::number(jsonInt(memberOf(node, "id")));
    const QString condition = kind == SvrModels::Group && field == QLatin1String("unitId")
        ? CSoapTrans::makeCondition2(QStringLiteral("value"), QStringLiteral("unitId"), parentId,
                                     QStringLiteral("pId"), QStringLiteral("-1"))
        : CSoapTrans::makeCondition(field, QStringLiteral("value"), parentId);
    // One page after the other, each asked when the one before is in. The asking function holds
    // itself only weakly: the request waiting for its answer keeps it, so a caller that goes (and
    // with it the request) leaves nothing behind.
    auto askPage = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<std::function<void(int)>> weakAsk = askPage;
    *askPage = [this, node, kind, condition, context, done, weakAsk](int page) {
        if (page > MaxRecordPages) {
            // A service that never runs out of pages (or ignores the page number) ends here.
            qDebug() << "getChildRecords: more than" << MaxRecordPages << "pages of kind" << kind;
            done(false);
            return;
        }
        if (!p_soapTrans) {
            done(false);
            return;
        }
        p_soapTrans->getRecordList(condition, page, 500, kind, context,
                                   [node, kind, done, ask = weakAsk.lock(), page](const QString &text) {
            const QByteArray answer = text.toUtf8();
            // Records come as a list or an object; a result code ("-1", "9012") is a failed level,
            // not a level without records.
            const QByteArray head = answer.trimmed().left(1);
            int count = 0;
            const bool ok = (head == "[" || head == "{")
                && CSoapTrans::parseData_child(answer.constData(), node, kind, count);
            if (ok && count > 99 && ask)
                (*ask)(page + 1);
            else
                done(ok);
        });
    };
    withSession(context, [askPage] { (*askPage)(1); });
}

struct CDMCenter::TreeWalk
{
    QSet<QPair<int, QString>> seen;

    // Notes the node; false when a node of that kind and id was met before in this load.
    bool first(const cJSON *node)
    {
        const cJSON *id = memberOf(node, "id");
        const QString key = cJSON_IsString(id) ? jsonText(id) : QString::number(jsonInt(id));
        const QPair<int, QString> entry(jsonInt(memberOf(node, "type")), key);
        if (seen.contains(entry))
            return false;
        seen.insert(entry);
        return true;
    }

    // Takes out of the node's children those met before, and says whether the load may go on
    // (it stays within MaxTreeRecords).
    bool keepNewChildren(cJSON *node)
    {
        cJSON *children = memberOf(node, "child");
        for (cJSON *c = cJSON_IsArray(children) ? children->child : nullptr; c;) {
            cJSON *next = c->next;
            const int kind = jsonInt(memberOf(c, "type"));
            // Devices and users are leaves and asked about by nobody: they stay as listed.
            if (kind != SvrModels::Device && kind != SvrModels::User && !first(c)) {
                qDebug() << "tree load: a record of kind" << kind << "listed again, left out";
                cJSON_Delete(cJSON_DetachItemViaPointer(children, c));
            }
            c = next;
        }
        if (seen.size() > MaxTreeRecords) {
            qDebug() << "tree load: more than" << MaxTreeRecords << "records";
            return false;
        }
        return true;
    }
};

// One asynchronous tree load: the nodes still to ask about, depth first and in order (as the
// recursive walk visits them), and the tree it owns until it hands it over.
class CDMCenter::TreeLoad
{
public:
    TreeLoad(CDMCenter *center, cJSON *root, bool users, QObject *context, TreeDone done)
        : m_center(center)
        , m_root(root)
        , m_users(users)
        , m_context(context)
        , m_hasContext(context != nullptr)
        , m_done(std::move(done))
    {
    }
    ~TreeLoad() { cJSON_Delete(m_root); }
    TreeLoad(const TreeLoad &) = delete;
    TreeLoad &operator=(const TreeLoad &) = delete;

    static void start(const std::shared_ptr<TreeLoad> &load)
    {
        load->m_walk.first(load->m_root);
        load->m_pending.push_back({load->m_root, 0});
        load->next(load);
    }

private:
    struct Step
    {
        cJSON *node;
        int depth;
    };

    // Takes nodes off the stack until one must be asked about (the walk then goes on from its
    // answers) or the load ends.
    void next(const std::shared_ptr<TreeLoad> &self)
    {
        while (!m_pending.empty()) {
            const Step step = m_pending.back();
            m_pending.pop_back();
            if (step.depth > MaxTreeDepth) {
                finish(false);
                return;
            }
            const cJSON *type = memberOf(step.node, "type");
            if (!type) {
                finish(false);
                return;
            }
            const int kind = jsonInt(type);
            QList<QPair<int, QString>> levels;
            if (m_users) {
                if (kind == SvrModels::User)
                    continue; // users are the leaves of this tree
                if (kind == SvrModels::Unit)
                    levels = {{SvrModels::Unit, QStringLiteral("pId")}, {SvrModels::User, QStringLiteral("unitId")}};
            } else {
                if (kind == SvrModels::Device)
                    continue;
                if (kind == SvrModels::Unit)
                    levels = {{SvrModels::Unit, QStringLiteral("pId")}, {SvrModels::Group, QStringLiteral("unitId")}};
                else if (kind == SvrModels::Group)
                    levels = {{SvrModels::Group, QStringLiteral("pId")},
                              {SvrModels::Device, QStringLiteral("groupId")}};
            }
            if (levels.isEmpty()) {
                if (!takeChildren(step))
                    return;
                continue;
            }
            askLevels(self, step, levels);
            return;
        }
        finish(true);
    }

    void askLevels(const std::shared_ptr<TreeLoad> &self, Step step, QList<QPair<int, QString>> levels)
    {
        const QPair<int, QString> level = levels.takeFirst();
        m_center->getChildRecords(step.node, level.first, level.second, m_context,
                                  [self, step, levels](bool ok) {
            if (!ok) {
                self->finish(false);
                return;
            }
            if (!levels.isEmpty()) {
                self->askLevels(self, step, levels);
                return;
            }
            if (self->takeChildren(step))
                self->next(self);
        });
    }

    // The node's children, those met before taken out, go onto the stack (first child on top);
    // false when the load has ended with a failure.
    bool takeChildren(const Step &step)
    {
        cJSON *children = memberOf(step.node, "child");
        // A level that fails ends the load with a failure: a tree with a hole is never shown whole.
        if (!children || !m_walk.keepNewChildren(step.node)) {
            finish(false);
            return false;
        }
        const size_t mark = m_pending.size();
        for (cJSON *c = cJSON_IsArray(children) ? children->child : nullptr; c; c = c->next)
            m_pending.push_back({c, step.depth + 1});
        std::reverse(m_pending.begin() + std::ptrdiff_t(mark), m_pending.end());
        return true;
    }

    void finish(bool ok)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_pending.clear();
        cJSON *tree = std::exchange(m_root, nullptr);
        if (m_hasContext && !m_context) {
            cJSON_Delete(tree);
            return;
        }
        if (m_done)
            m_done(ok, tree);
        else
            cJSON_Delete(tree);
    }

    CDMCenter *m_center;
    cJSON *m_root;
    bool m_users;
    QPointer<QObject> m_context;
    bool m_hasContext;
    TreeDone m_done;
    TreeWalk m_walk;
    std::vector<Step> m_pending;
    bool m_finished = false;
};

void CDMCenter::loadTree(cJSON *root, bool users, QObject *context, TreeDone done)
{
    if (!root) {
        later(context, [done] { done(false, nullptr); });
        return;
    }
    TreeLoad::start(std::make_shared<TreeLoad>(this, root, users, context, std::move(done)));
}

void CDMCenter::loadDevTree(cJSON *root, QObject *context, TreeDone done)
{
    loadTree(root, false, context, std::move(done));
}

void CDMCenter::loadUserTree(cJSON *root, QObject *context, TreeDone done)
{
    loadTree(root, true, context, std::move(done));
}

void CDMCenter::updateDevTree_svr(QObject *context, SvrDone done)
{
    // The device list is made anew from the load's answers, as they come.
    clearUnitTree();
    const quint64 loadNo = ++m_unitTreeLoadNo;
    const QByteArray text = strUnitTree.toUtf8();
    cJSON *root = text.isEmpty() ? nullptr : cJSON_Parse(text.constData());
    if (!root) {
        // No unit to load below: an empty tree.
        later(context, [this, done] {
            updateUnitIDs();
            done(true);
        });
        return;
    }
    loadDevTree(root, context, [this, done, loadNo](bool ok, cJSON *tree) {
        if (loadNo != m_unitTreeLoadNo) {
            // A later load has begun: its tree is the one that counts.
            qDebug() << "updateDevTree_svr: a later load replaced this one";
            cJSON_Delete(tree);
            done(false);
            return;
        }
        if (gUnitTree)
            cJSON_Delete(gUnitTree);
        gUnitTree = tree;
        updateUnitIDs();
        if (!ok)
            qDebug() << "updateDevTree_svr: a level could not be loaded";
        done(ok);
    });
}

void CDMCenter::listHasItemName(const QString &name, quint8 kind, QObject *context,
                                std::function<void(int found)> done)
{
    if (!p_soapTrans) {
        later(context, [done] { done(-1); });
        return;
    }
    const QString field = kind == SvrModels::Unit ? QStringLiteral("unitName")
        : kind == SvrModels::User                 ? QStringLiteral("userName")
                                                  : QString();
    const QString condition = CSoapTrans::makeCondition(field, QStringLiteral("value"), name);
    withSession(context, [this, condition, kind, context, done] {
        if (!p_soapTrans) {
            done(-1);
            return;
        }
        qDebug() << "listHasItemName kind" << kind;
        p_soapTrans->getRecordList(condition, 1, 1, kind, context, [done](const QString &text) {
            const QByteArray answer = text.toUtf8();
            cJSON *root = answer.isEmpty() ? nullptr : cJSON_Parse(answer.constData());
            // Only records say a name is taken: a result code ("-1", "9012") says nothing about it.
            int result = -1;
            if (cJSON_IsArray(root))
                result = cJSON_GetArraySize(root) > 0 ? 1 : 0;
            else if (cJSON_IsObject(root))
                result = 1;
            cJSON_Delete(root);
            done(result);
        });
    });
}

void CDMCenter::getAllUserByUnitIDs(QString unitIds, QObject *context, UsersDone done)
{
    if (!p_soapTrans) {
        later(context, [done] { done(false, QMap<int, QString>()); });
        return;
    }
    const QString condition = CSoapTrans::makeCondition(QStringLiteral("unitId"), QStringLiteral("in"), unitIds);
    withSession(context, [this, condition, context, done] {
        if (!p_soapTrans) {
            done(false, QMap<int, QString>());
            return;
        }
        p_soapTrans->getRecordList(condition, 0, 0, SvrModels::User, context, [done](const QString &text) {
            const QByteArray answer = text.toUtf8();
            QMap<int, QString> users;
            if (!isRecordList(answer)) {
                done(false, users);
                return;
            }
            qDebug() << "getAllUserByUnitIDs" << answer.size() << "bytes";
            CSoapTrans::parseData_user(answer.constData(), &users);
            done(true, users);
        });
    });
}

namespace {

// One history query: the users still to ask about and the tasks that came, which it owns.
struct HistoryQuery
{
    ~HistoryQuery() { qDeleteAll(tasks); }
    // The tasks go once the receiver has seen them.
    void finish(bool ok)
    {
        done(ok, tasks);
        qDeleteAll(tasks);
        tasks.clear();
    }
    quint8 filter = 0;
    QString condition;
    QList<QPair<QString, QString>> users; // id, name
    QMap<int, CTaskInfo *> tasks;
    QObject *context = nullptr;
    CDMCenter::HistoryDone done;
};

} // namespace

void CDMCenter::getTaskHistory_svr(quint8 filter, QString condition, QString creatorId, QString creatorName,
                                   QObject *context, HistoryDone done)
{
    auto query = std::make_shared<HistoryQuery>();
    query->filter = filter;
    query->condition = condition;
    query->context = context;
    query->done = std::move(done);
    if (!p_soapTrans) {
        later(context, [query] { query->finish(false); });
        return;
    }
    // The users one after the other, each asked about when the one before has answered. The step
    // holds itself only weakly: the request on its way holds it, and a request dropped with its
    // context lets the whole query go.
    auto askNext = std::make_shared<std::function<void()>>();
    *askNext = [this, query, weak = std::weak_ptr<std::function<void()>>(askNext)] {
        if (query->users.isEmpty() || !p_soapTrans) {
            query->finish(p_soapTrans != nullptr);
            return;
        }
        const QPair<QString, QString> user = query->users.takeFirst();
        // The marker stands inside a JSON string: the id goes in escaped as such.
        p_soapTrans->getRecordList(query->condition.arg(jsonStringBody(user.first)), 0, 0, SvrModels::Task,
                                   query->context, [query, next = weak.lock(), user](const QString &text) {
            const QByteArray answer = text.toUtf8();
            // "-1" (a fault), "-2" (no answer in time) or a service code is a failed query, never
            // an empty history.
            if (!isRecordList(answer)) {
                query->finish(false);
                return;
            }
            CSoapTrans::parseData_task(answer.constData(), user.second, &query->tasks, query->filter);
            (*next)();
        });
    };
    if (!creatorId.isEmpty()) {
        query->users << qMakePair(creatorId, creatorName);
        withSession(context, [askNext] { (*askNext)(); });
        return;
    }
    getAllUserByUnitIDs(gCmdBuilder ? gCmdBuilder->attr.strUnitIds : QString(), context,
                        [query, askNext](bool ok, const QMap<int, QString> &users) {
        if (!ok) {
            query->finish(false);
            return;
        }
        for (auto it = users.constBegin(); it != users.constEnd(); ++it)
            query->users << qMakePair(QString::number(it.key()), it.value());
        (*askNext)();
    });
}

void CDMCenter::checkDeviceIds(const QString &minId, const QString &maxId, QObject *context, TextDone done)
{
    // Device ids are hexadecimal: anything else is refused before it reaches the service.
    if (!p_soapTrans || !isHexText(minId) || !isHexText(maxId)) {
        if (p_soapTrans)
            qDebug() << "checkDeviceIds: an id of the range is not hexadecimal";
        later(context, [done] { done(QStringLiteral("-1")); });
        return;
    }
    cJSON *range = cJSON_CreateObject();
    cJSON_AddStringToObject(range, "minDeviceId", minId.toUtf8().constData());
    cJSON_AddStringToObject(range, "maxDeviceId", maxId.toUtf8().constData());
    const QString text = jsonToString(range);
    cJSON_Delete(range);
    withSession(context, [this, text, context, done] {
        if (!p_soapTrans) {
            done(QStringLiteral("-1"));
            return;
        }
        p_soapTrans->checkDeviceIds(text, context, done);
    });
}

void CDMCenter::updateData(const cJSON *record, int kind, bool isNew, QObject *context, TextDone done)
{
    if (!p_soapTrans || !record) {
        later(context, [done] { done(QStringLiteral("-1")); });
        return;
    }
    // Printed now: the caller's record may be gone when the request goes.
    const QString text = jsonToString(record);
    // Records may carry a store's address with its password: only their size is logged.
    qDebug() << "updateData" << (isNew ? "true" : "false") << text.size() << "characters, kind" << kind;
    withSession(context, [this, text, kind, isNew, context, done] {
        if (!p_soapTrans) {
            done(QStringLiteral("-1"));
            return;
        }
        if (isNew)
            p_soapTrans->add(text, kind, context, done);
        else if (kind == SvrModels::FtpSvr)
            p_soapTrans->batchDevicesMove(text, context, done);
        else
            p_soapTrans->update(text, kind, context, done);
    });
}

void CDMCenter::deleteData(const QString &ids, int kind, const QString &p1, QObject *context, SvrDone done)
{
    if (!p_soapTrans) {
        later(context, [done] { done(false); });
        return;
    }
    withSession(context, [this, ids, kind, p1, context, done] {
        if (!p_soapTrans) {
            done(false);
            return;
        }
        qDebug() << "deleteBatch" << ids.size() << "characters of ids, kind" << kind << p1;
        p_soapTrans->deleteBatch(ids, kind, p1, context, [done](const QString &answer) {
            qDebug() << "deleteBatch answer" << answer;
            done(answer == QLatin1String("1"));
        });
    });
}
