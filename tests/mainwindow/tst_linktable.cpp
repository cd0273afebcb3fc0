#include "cledlinkdevice.h"
#include "projectfixture.h"

// The screen page's table of linked devices, built from the current screen's link entries and
// refreshed row by row by device id.
class tst_LinkTable : public QObject, public ProjectFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpSuite();
        installHooks();
    }
    void init()
    {
        setUpCase();
        m_w = makeWindow();
        m_w->openProject(QString());
        m_screen = gScreenList->last();
        m_screen->setScreenSize(64, 32);
    }
    void cleanup()
    {
        delete m_w;
        m_w = nullptr;
        runDeferredDeletes();
    }
    void cleanupTestCase()
    {
        tearDownSuite();
    }

    void rebuildShowsLinkedEntriesOnly();
    void refreshById();
    void emptyScreen();
    void screenPageShowsTheTable();

private:
    CLedLinkDevice *link(const QByteArray &id, const QString &name, int w, int h, bool linked)
    {
        auto *e = new CLedLinkDevice;
        e->ID = id;
        e->Name = name;
        e->IP = QStringLiteral("198.18.0.") + QString::number(m_screen->linkDevices->size() + 2);
        e->Width = w;
        e->Height = h;
        e->sizeMatches = w == m_screen->Width && h == m_screen->Height;
        e->linked = linked;
        m_screen->linkDevices->insert(id, e);
        return e;
    }
    QStringList row(int r) const
    {
        QStringList texts;
        for (int c = 0; c < 6; ++c) {
            QTableWidgetItem *item = m_w->ui->tableLinkDevice->item(r, c);
            texts << (item ? item->text() : QStringLiteral("<none>"));
        }
        return texts;
    }
    QStringList ids() const
    {
        QStringList list;
        for (int r = 0; r < m_w->ui->tableLinkDevice->rowCount(); ++r)
            list << row(r).at(4);
        return list;
    }

    MainWindow *m_w = nullptr;
    CLedScreen *m_screen = nullptr;
};

void tst_LinkTable::rebuildShowsLinkedEntriesOnly()
{
    link("B2", "Dock", 64, 32, true);
    link("A1", "Hall", 128, 32, true);
    link("C3", "Gate", 64, 32, false);
    link(QByteArray("D4\0\0", 4), "Yard", 64, 32, true);
    m_w->refreshTableLinkDevice(QString());
    QTableWidget *t = m_w->ui->tableLinkDevice;
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(row(0), QStringList({"Hall", "否", "128", "32", "A1", "198.18.0.3"}));
    QCOMPARE(row(1), QStringList({"Dock", "是", "64", "32", "B2", "198.18.0.2"}));
    QCOMPARE(row(2).at(4), QStringLiteral("D4"));
    QCOMPARE(t->rowHeight(0), 20);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(int(t->item(2, c)->textAlignment()), 132);
    // Rebuilding again gives the same rows, not more.
    m_w->refreshTableLinkDevice(QString());
    QCOMPARE(ids(), QStringList({"A1", "B2", "D4"}));
}

void tst_LinkTable::refreshById()
{
    CLedLinkDevice *hall = link("A1", "Hall", 128, 32, true);
    CLedLinkDevice *dock = link("B2", "Dock", 64, 32, true);
    m_w->refreshTableLinkDevice(QString());

    // An existing row is rewritten in place.
    hall->Width = 64;
    hall->sizeMatches = true;
    hall->Name = QStringLiteral("Hall 2");
    m_w->refreshTableLinkDevice(QStringLiteral("A1"));
    QCOMPARE(row(0), QStringList({"Hall 2", "是", "64", "32", "A1", "198.18.0.2"}));
    QCOMPARE(ids(), QStringList({"A1", "B2"}));

    // A new linked entry is appended; an unlinked one is not shown.
    link("C3", "Gate", 64, 32, true);
    link("E5", "Pier", 64, 32, false);
    m_w->refreshTableLinkDevice(QStringLiteral("C3"));
    m_w->refreshTableLinkDevice(QStringLiteral("E5"));
    QCOMPARE(ids(), QStringList({"A1", "B2", "C3"}));

    // An entry that lost its link, or is gone, loses its row; an unknown id changes nothing.
    dock->linked = false;
    m_w->refreshTableLinkDevice(QStringLiteral("B2"));
    QCOMPARE(ids(), QStringList({"A1", "C3"}));
    delete m_screen->linkDevices->take("A1");
    m_w->refreshTableLinkDevice(QStringLiteral("A1"));
    QCOMPARE(ids(), QStringList({"C3"}));
    m_w->refreshTableLinkDevice(QStringLiteral("ZZ"));
    QCOMPARE(ids(), QStringList({"C3"}));
}

void tst_LinkTable::emptyScreen()
{
    link("A1", "Hall", 64, 32, true);
    m_w->refreshTableLinkDevice(QString());
    QCOMPARE(m_w->ui->tableLinkDevice->rowCount(), 1);
    qDeleteAll(*m_screen->linkDevices);
    m_screen->linkDevices->clear();
    m_w->refreshTableLinkDevice(QString());
    QCOMPARE(m_w->ui->tableLinkDevice->rowCount(), 0);
}

void tst_LinkTable::screenPageShowsTheTable()
{
    link("A1", "Hall", 64, 32, true);
    link("C3", "Gate", 64, 32, false);
    // A1 is in the device list: choosing the project selects it and keeps it linked.
    auto *device = new CLED_device;
    device->baId = "A1";
    device->baName = "Hall";
    device->param.x2 = 63;
    device->param.y2 = 31;
    gDeviceMap->insert("A1", device);
    // Choosing the project in the tree shows its page with the table of its linked devices.
    m_w->ui->twProgram->setCurrentItem(nullptr);
    m_w->ui->twProgram->setCurrentItem(m_w->ui->twProgram->topLevelItem(0));
    QCOMPARE(m_w->ui->swProgram->currentWidget(), m_w->ui->pageScreenParam);
    QCOMPARE(ids(), QStringList{"A1"});
    QVERIFY(device->bSelected);
    clearDeviceList();
}

QTEST_MAIN(tst_LinkTable)
#include "tst_linktable.moc"
