/*
 * Keeps a small XML tree in memory and shows it as a combo box of scan types and a list of the
 * named files under the chosen one. The tree is read at construction and is the one source for
 * both widgets: an addition changes the tree, writes it out, then rebuilds the widgets from it and
 * selects the new entry. Names come from a prompt dialog that is made on first use and kept. The
 * combo box carries child indexes into the tree and the list rows carry the paths, so accepting
 * the dialog reads its result straight from the selected row.
 */
#include "cdlgsetmap.h"
#include "ui_cdlgsetmap.h"

#include "appglobals.h"
#include "emptyhint.h"
#include "cfreenode.h"
#include "language.h"
#include "messagetexts.h"
#include "promptbox.h"
#include "settinginfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QSpacerItem>

// Shown both when a file is added with no scan type present and when OK finds no row; loadLanguage
// hands its address to loadMessageTexts, so it has to stay a modifiable variable.
QString AddOrChooseValueFile = QStringLiteral("请添加或选中有效配置");

namespace {

// Relative, like the other "set" paths here, so it depends on the process's working directory.
const char *const MapFile = "set/SetMap.xml";



} // namespace


CDlgInput::CDlgInput(QWidget *parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CDlgInput"));
    resize(284, 70);
    setWindowTitle(QStringLiteral("Dialog"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    ledtName = new QLineEdit(this);
    ledtName->setObjectName(QStringLiteral("ledtName"));
    ledtName->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(ledtName, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    btnOK = new QPushButton(QStringLiteral("ok"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addWidget(btnOK, 1, 1);
    // Connects on_btnOK_clicked to the child whose object name is btnOK, so the button must exist
    // and carry that name before this call.
    QMetaObject::connectSlotsByName(this);
    setWindowTitle(QStringLiteral("Input"));
}

void CDlgInput::loadLanguage()
{
    setWindowTitle(langText(QStringLiteral("Input"), QStringLiteral("Input")));
}

void CDlgInput::on_btnOK_clicked()
{
    // Written on OK alone; after a cancel strText keeps what the caller put there.
    strText = ledtName->text();
    accept();
}

CDlgSetMap::CDlgSetMap(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CDlgSetMap)
    , m_doc(new CFreeNode(QStringLiteral("SetMap")))
{
    ui->setupUi(this);
    // Without a file the tree stays a bare SetMap root: both widgets start empty and the first
    // addition creates the file.
    if (QFileInfo::exists(QLatin1String(MapFile)))
        m_doc->loadFile(QLatin1String(MapFile));
    refreshList();
}

CDlgSetMap::~CDlgSetMap()
{
    if (m_input)
        m_input->deleteLater();
    delete ui;
}

QString CDlgSetMap::itemPath(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = QDir(QStringLiteral("set")).canonicalPath();
    // Both folders are compared with links resolved. set/a.mrl gives "a.mrl", while set/sub/a.mrl
    // lies in another folder and gives its absolute path. A missing set folder has an empty
    // canonical path and matches nothing.
    if (!folder.isEmpty() && QDir(info.absolutePath()).canonicalPath() == folder)
        return info.fileName();
    return QDir::fromNativeSeparators(info.absoluteFilePath());
}

namespace {

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // A file that cannot be opened counts as different, and unequal sizes settle the matter before
    // anything is read and hashed.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    return QCryptographicHash::hash(fa.readAll(), QCryptographicHash::Md5)
           == QCryptographicHash::hash(fb.readAll(), QCryptographicHash::Md5);
}

} // namespace

QString CDlgSetMap::pathInSet(const QString &file)
{
    const QString folder = QDir(QStringLiteral("set")).canonicalPath();
    // Where the file really is (links resolved); of a file that is not there (yet), its folder.
    const QFileInfo info(file);
    QString canonical = info.canonicalFilePath();
    // A link whose target is gone is left out here: canonical stays empty, the test below fails,
    // and the isFile check then returns an empty result.
    if (canonical.isEmpty() && !info.exists() && !info.isSymLink()) {
        const QString dir = QDir(info.absolutePath()).canonicalPath();
        if (!dir.isEmpty())
            canonical = dir + QLatin1Char('/') + info.fileName();
    }
    // The added slash keeps a sibling folder out: with /app/set as the folder, /app/settings/a.mrl
    // does not match.
    if (!folder.isEmpty() && !canonical.isEmpty() && canonical.startsWith(folder + QLatin1Char('/')))
        return itemPath(file);
    // Copied under its own name, or under "name (2)" and so on when set/ holds another file of
    // that name; a copy already there with the same bytes is taken as it is.
    const QFileInfo source(file);
    if (!source.isFile() || !QDir().mkpath(QStringLiteral("set")))
        return QString();
    // Splits at the last dot, so a taken "a.b.mrl" is tried next as "a.b (2).mrl".
    const QString base = source.completeBaseName();
    const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? source.fileName() : base + QStringLiteral(" (%1)").arg(n) + suffix;
        const QString target = QStringLiteral("set/") + name;
        // exists() follows links and is false for a broken one, hence the second test. A name held
        // by a link or a folder is passed over, never reused.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            if (QFileInfo(target).isFile() && !QFileInfo(target).isSymLink() && sameContent(file, target))
                return name;
            continue;
        }
        if (!QFile::copy(file, target)) {
            // Clears whatever the failed copy left, so that a later attempt does not find the name
            // taken.
            QFile::remove(target);
            return QString();
        }
        return name;
    }
    return QString();
}

void CDlgSetMap::refreshList()
{
    strPath.clear();
    // Cut while the combo box is refilled, since clear() and the first addItem() change the index
    // and would fill the list from a half-built box. The single call below does that work once.
    disconnect(ui->cboScanType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDlgSetMap::currentIndexChanged);
    ui->cboScanType->clear();
    const int count = m_doc->childCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CFreeNode> node(m_doc->childAt(i));
        // The list of scan types ends at the first one without a name.
        if (!node || !node->hasAttribute(QStringLiteral("Name")))
            break;
        ui->cboScanType->addItem(node->attribute(QStringLiteral("Name")), i);
    }
    ui->cboScanType->setCurrentIndex(0);
    // With no scan types this still clears the list, then returns at the range check.
    currentIndexChanged(0);
    connect(ui->cboScanType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDlgSetMap::currentIndexChanged);
}

void CDlgSetMap::currentIndexChanged(int index)
{
    ui->lwSetMap->clear();
    if (index < 0 || index >= ui->cboScanType->count())
        return;
    std::unique_ptr<CFreeNode> node(m_doc->childAt(ui->cboScanType->itemData(index).toInt()));
    if (!node)
        return;
    const int count = node->childCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CFreeNode> item(node->childAt(i));
        if (!item || !item->hasAttribute(QStringLiteral("Name")))
            continue;
        auto *row = new QListWidgetItem(item->attribute(QStringLiteral("Name")), ui->lwSetMap);
        // The tooltip is also the row's data: on_btnOK_clicked returns it as the chosen path, so
        // it must stay the exact entry text.
        row->setToolTip(item->text());
    }
    // On an empty list this leaves no current row, which on_btnOK_clicked answers with a message.
    ui->lwSetMap->setCurrentRow(0);
}

QString CDlgSetMap::nameFromPrompt()
{
    if (!m_input) {
        m_input = new CDlgInput(this);
        connect(this, &CDlgSetMap::updateLanguage, m_input, &CDlgInput::loadLanguage);
        // The connection serves later language changes; the prompt missed those before it was
        // made, so it loads its texts once here.
        m_input->loadLanguage();
    }
    // Cleared first so that a cancelled prompt returns an empty name, which both callers take as
    // "add nothing".
    m_input->strText.clear();
    promptDialog(m_input);
    return m_input->strText;
}

void CDlgSetMap::save()
{
    // A folder that cannot be written leaves the addition in memory for this run.
    QDir().mkpath(QStringLiteral("set"));
    m_doc->saveFile(QLatin1String(MapFile));
}

void CDlgSetMap::on_btnAdd_scanType_clicked()
{
    const QString name = nameFromPrompt();
    if (name.isEmpty())
        return;
    const int count = m_doc->childCount();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CFreeNode> node(m_doc->childAt(i));
        // An existing name is selected instead of added twice. findData gives -1 for a node that
        // lies after the point where refreshList stopped, and the selection then stays as it is.
        if (node && node->attribute(QStringLiteral("Name")) == name) {
            const int shown = ui->cboScanType->findData(i);
            if (shown >= 0)
                ui->cboScanType->setCurrentIndex(shown);
            return;
        }
    }
    std::unique_ptr<CFreeNode> node(m_doc->addChild(QStringLiteral("Node")));
    node->setAttribute(QStringLiteral("Name"), name);
    save();
    refreshList();
    ui->cboScanType->setCurrentIndex(ui->cboScanType->count() - 1);
}

void CDlgSetMap::on_btnAdd_clicked()
{
    // A file belongs to a scan type: with none yet, the operator adds one first.
    const int index = ui->cboScanType->currentIndex();
    if (index < 0) {
        promptInformation(this, gSetting.Prompt, AddOrChooseValueFile);
        return;
    }
    const QString file = promptOpenFile(this, langText(QStringLiteral("ChooseFile"), QStringLiteral("ChooseFile!")),
                                        QDir::currentPath() + QStringLiteral("/set"), langText(QStringLiteral("LedFile"), QStringLiteral("LED File")) + QStringLiteral("(*.mrl)"));
    if (file.isEmpty())
        return;
    const QString name = nameFromPrompt();
    if (name.isEmpty())
        return;
    // Looked up before pathInSet, so nothing is copied into set/ when the scan type cannot be
    // found or either prompt was cancelled.
    std::unique_ptr<CFreeNode> node(m_doc->childAt(ui->cboScanType->itemData(index).toInt()));
    if (!node)
        return;
    // The settings dialog reads parameter files from set/ only: a file from elsewhere is copied
    // there first, so that every entry of the map can be loaded.
    const QString path = pathInSet(file);
    if (path.isEmpty()) {
        promptInformation(this, gSetting.Prompt, langMessage("FileOutsideSet"));
        return;
    }
    std::unique_ptr<CFreeNode> item(node->addChild(QStringLiteral("Item")));
    item->setAttribute(QStringLiteral("Name"), name);
    item->setText(path);
    save();
    refreshList();
    // refreshList went back to scan type 0. Choosing index 2, for example, fires
    // currentIndexChanged, which refills the list before its last row is selected; for index 0 the
    // list is already the right one.
    ui->cboScanType->setCurrentIndex(index);
    ui->lwSetMap->setCurrentRow(ui->lwSetMap->count() - 1);
}

void CDlgSetMap::on_btnOK_clicked()
{
    QListWidgetItem *row = ui->lwSetMap->currentItem();
    if (!row) {
        promptInformation(this, gSetting.Prompt, AddOrChooseValueFile);
        return;
    }
    strPath = row->toolTip();
    accept();
}

void CDlgSetMap::on_btnCancel_clicked()
{
    reject();
}

void CDlgSetMap::loadLanguage()
{
    if (gLanguageDoc) {
        // The texts are looked up by this dialog's object name, so renaming the dialog loses its
        // translation.
        std::unique_ptr<CFreeNode> element(gLanguageDoc->findPath(objectName()));
        if (element) {
            applyLanguage(this, element.get());
            if (element->hasAttribute(QStringLiteral("text")))
                setWindowTitle(element->attribute(QStringLiteral("text")));
        }
    }
    // Set after applyLanguage, so these shared texts win over any the dialog's own element gives
    // the two buttons.
    ui->btnOK->setText(langText(QStringLiteral("OK"), QStringLiteral("OK")));
    ui->btnCancel->setText(langText(QStringLiteral("Cancel"), QStringLiteral("Cancel")));
    CEmptyHint::set(ui->lwSetMap, langText(QStringLiteral("EmptyParamFiles"), QString::fromUtf8("此扫描方式暂无参数文件")));
    loadMessageTexts(gLanguageDoc, {{"AddOrChooseValueFile", &AddOrChooseValueFile, nullptr}});
    emit updateLanguage();
}
