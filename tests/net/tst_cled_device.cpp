/*
 * Checks the device record CLED_device: its defaults, the tables and gains derived from its
 * parameters, the texts it builds and parses, and its two files. Tests work on fresh records, so
 * changes in one do not show in another. Parameters go to a file of fixed size, while the
 * timetables, the info text and a few extra values go to a settings file of varying length.
 * Loading must refuse bad input without changing what the tests look at, and a failed save must
 * leave the old file as it was.
 */
#include "cled_device.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include <memory>

class tst_CLED_device : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void gammaTable_data();
    void gammaTable();
    void scanInfo_data();
    void scanInfo();
    void wifiFields_data();
    void wifiFields();
    void idAndNameText_data();
    void idAndNameText();
    void infoText_data();
    void infoText();
    void geometryAndFlags();
    void colorGain();
    void plainDataCopyKeepsTimetables();
    void paramsFile();
    void settingsFile();
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
};

void tst_CLED_device::defaults()
{
    auto d = std::make_unique<CLED_device>();
    QCOMPARE(d->infoText(), QStringLiteral("KV310-V1.0.0,LED,"));
    // The length is given because the array starts with a NUL, where the constructor for C strings
    // would stop.
    QCOMPARE(d->param.baBright, QByteArray("\x00\x07", 2));
    QCOMPARE(d->param.baPower, QByteArray("\x00\x01", 2));
    QCOMPARE(int(d->param.iGainA), 16);
    QCOMPARE(int(d->param.iGainB), 16);
    QCOMPARE(int(d->param.iGainC), 16);
    QCOMPARE(d->grayBits(), 6);
    // A new record holds an empty gamma table; it stays zero until buildGammaTable is called.
    QCOMPARE(int(d->param.gammaTable[100]), 0);
    QCOMPARE(int(d->param.scanTable[0]), 0);
    QCOMPARE(gDefaultDevice.baName, QByteArray("LED"));
    QVERIFY(gDefaultDevice.addr.isNull());
}

void tst_CLED_device::gammaTable_data()
{
    // Gamma is in tenths, and the values fit 2^gray * (i / 2^bits)^(gamma / 10), cut to an
    // integer. With 22, 12 and 6, index 32 gives 4096 * 0.5^2.2 = 891.4, stored as 891. Entries
    // from 2^bits on are 0, as index 64 shows. Gamma 0 makes each used entry 65536, which is held
    // at 65535 to fit 16 bits.
    QTest::addColumn<int>("gamma");
    QTest::addColumn<int>("gray");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QList<int>>("points");  // index, value pairs

    QTest::newRow("defaults") << 22 << 12 << 6 << QList<int>{0, 0, 32, 891, 63, 3956, 64, 0, 511, 0};
    QTest::newRow("gamma 1.0 is linear") << 10 << 12 << 6 << QList<int>{1, 64, 32, 2048, 63, 4032};
    QTest::newRow("nine bits fill the table") << 10 << 16 << 9 << QList<int>{1, 128, 256, 32768, 511, 65408};
    QTest::newRow("gamma 0 stops at the top of 16 bits") << 0 << 16 << 6 << QList<int>{0, 65535, 63, 65535, 64, 0};
}

void tst_CLED_device::gammaTable()
{
    QFETCH(int, gamma);
    QFETCH(int, gray);
    QFETCH(int, bits);
    QFETCH(QList<int>, points);
    auto d = std::make_unique<CLED_device>();
    // The table is filled with 7 first, so the zeros expected behind the used part prove that the
    // builder writes them and does not rely on a fresh table.
    std::fill(std::begin(d->param.gammaTable), std::end(d->param.gammaTable), quint16(7));
    d->param.iGamma = quint8(gamma);
    d->param.iGray = quint8(gray);
    d->param.iBitsB = quint8(bits);
    d->buildGammaTable();
    for (int i = 0; i + 1 < points.size(); i += 2)
        QCOMPARE(int(d->param.gammaTable[points[i]]), points[i + 1]);
}

void tst_CLED_device::scanInfo_data()
{
    // The stored bytes fit a low nibble of 2^index and a high nibble of height / 2^index: 8 and 1
    // give 4 and 2, so 0x42, and 32 and 2 give 8 and 4, so 0x84. For 16 and 0 the quotient 16
    // needs a fifth bit, which falls out of the byte and leaves 0x01. Index 40 is ignored, so the
    // default 0x81 remains.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("stored");
    QTest::newRow("group 16, index 0: high nibble 0") << 16 << 0 << 0x01;
    QTest::newRow("group 8, index 1") << 8 << 1 << 0x42;
    QTest::newRow("group 8, index 0 (default)") << 8 << 0 << 0x81;
    QTest::newRow("group 32, index 2") << 32 << 2 << 0x84;
    QTest::newRow("index out of range leaves it") << 8 << 40 << 0x81;
}

void tst_CLED_device::scanInfo()
{
    QFETCH(int, height);
    QFETCH(int, index);
    QFETCH(int, stored);
    auto d = std::make_unique<CLED_device>();
    d->setScanInfo(height, index);
    QCOMPARE(int(d->param.iScanInfo), stored);
}

void tst_CLED_device::wifiFields_data()
{
    // The name is there from two fields on, but a password only with exactly three; a fourth field
    // leaves it empty. A first field that is no number reads as 0.
    QTest::addColumn<QString>("wifi");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("three fields") << "1,Hall,secret" << 1 << "Hall" << "secret";
    QTest::newRow("default") << "0,," << 0 << "" << "";
    QTest::newRow("two fields: no password") << "1,Hall" << 1 << "Hall" << "";
    QTest::newRow("one field: no name") << "1" << 1 << "" << "";
    QTest::newRow("empty text") << "" << 0 << "" << "";
    QTest::newRow("not a number") << "on,Hall,x" << 0 << "Hall" << "x";
    QTest::newRow("four fields: no password") << "1,Hall,a,b" << 1 << "Hall" << "";
    QTest::newRow("Latin-1 name") << QString::fromLatin1("1,Caf\xe9,x") << 1 << QString::fromLatin1("Caf\xe9") << "x";
}

void tst_CLED_device::wifiFields()
{
    QFETCH(QString, wifi);
    QFETCH(int, enabled);
    QFETCH(QString, name);
    QFETCH(QString, password);
    auto d = std::make_unique<CLED_device>();
    d->setWifi(wifi);
    QCOMPARE(d->wifiEnabled(), enabled);
    QCOMPARE(d->wifiName(), name);
    QCOMPARE(d->wifiPassword(), password);
}

void tst_CLED_device::idAndNameText_data()
{
    // Lengths are passed so that embedded and trailing NULs get into the arrays. The UTF-8 name
    // has 7 bytes: two characters of three bytes each and one NUL.
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("idText");
    QTest::addColumn<QString>("nameText");
    QTest::newRow("plain") << QByteArray("0A0B0C0D0E0F") << QByteArray("Hall") << "0A0B0C0D0E0F" << "Hall";
    QTest::newRow("padded with NULs") << QByteArray("ABC123\0\0\0", 9) << QByteArray("Hall\0\0", 6) << "ABC123"
                                      << "Hall";
    QTest::newRow("bytes after the first NUL") << QByteArray("AB\0CD", 5) << QByteArray("Do\0ck", 5) << "AB" << "Do";
    QTest::newRow("UTF-8 name") << QByteArray("ABC123") << QByteArray("大厅\0", 7) << "ABC123" << "大厅";
    QTest::newRow("NUL first") << QByteArray("\0ABC", 4) << QByteArray("\0", 1) << "" << "";
    QTest::newRow("empty") << QByteArray() << QByteArray() << "" << "";
}

void tst_CLED_device::idAndNameText()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, name);
    auto d = std::make_unique<CLED_device>();
    d->baId = id;
    d->baName = name;
    // QTEST compares with the named column of the current row.
    QTEST(d->idText(), "idText");
    QTEST(d->nameText(), "nameText");
    // The info text shows the same fields and is taken back for the record's own id.
    QCOMPARE(d->infoText(), d->infoText().section(QLatin1Char(','), 0, 0) + QLatin1Char(',') + d->nameText()
                                + QLatin1Char(',') + d->idText());
    // The id is compared in its cut form, so a record whose id is padded with NULs still
    // recognises itself. With an empty id, an empty third field matches.
    QVERIFY(d->setInfoText(QStringLiteral("V9,Yard,") + d->idText()));
    QCOMPARE(d->nameText(), QStringLiteral("Yard"));
}

void tst_CLED_device::infoText_data()
{
    // The text is taken when it has at least three fields and the third is the record's own id;
    // otherwise version and name both stay. An empty name is accepted, and fields after the third
    // are dropped.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("after");
    QTest::newRow("own id") << "V2.0,大厅,ABC123" << true << "V2.0,大厅,ABC123";
    QTest::newRow("other id") << "V2.0,Hall,ABC124" << false << "KV310-V1.0.0,LED,ABC123";
    QTest::newRow("two fields") << "V2.0,Hall" << false << "KV310-V1.0.0,LED,ABC123";
    QTest::newRow("more fields, own id third") << "V3,,ABC123,x" << true << "V3,,ABC123";
}

void tst_CLED_device::infoText()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, after);
    auto d = std::make_unique<CLED_device>();
    d->baId = "ABC123";
    QCOMPARE(d->setInfoText(text), taken);
    QCOMPARE(d->infoText(), after);
}

void tst_CLED_device::geometryAndFlags()
{
    auto d = std::make_unique<CLED_device>();
    d->moveScreen(10, 20);
    // The move keeps the default size. Corners are inclusive, so a width of 128 puts x2 at 10 +
    // 127 = 137.
    QCOMPARE(QList<int>({d->param.x1, d->param.y1, d->param.x2, d->param.y2}), QList<int>({10, 20, 137, 147}));
    d->setPowerState(0);
    QCOMPARE(d->param.baPower, QByteArray("\x00\x00", 2));
    // 0x103 does not fit 8 bits, and its low byte is 3. The 9 of the next call turns up in none of
    // the three fields, as position 4 names none of them.
    d->setRgbOrder(0x103, 2);
    d->setRgbOrder(9, 4);
    QCOMPARE(QList<int>({d->param.iRgbA, d->param.iRgbB, d->param.iRgbC}), QList<int>({1, 3, 3}));
    QVERIFY(!d->isServerDevice());
    d->baNetType = "SERVE";
    // The whole word SERVER is needed, but a character may follow it.
    QVERIFY(!d->isServerDevice());
    d->baNetType = "SERVER,";
    QVERIFY(d->isServerDevice());
}

void tst_CLED_device::colorGain()
{
    auto d = std::make_unique<CLED_device>();
    d->param.iBitsA = 4;   // two bits fewer than the middle channel: ratio 4 at gamma 1.0
    d->param.iBitsC = 7;   // one bit more: ratio 0.5
    d->param.iGamma = 10;
    // Bit widths and gamma must be set before this call. The ratios it works out are kept and
    // serve both setColorGain calls below; the middle channel, with its default 6 bits, is the
    // reference and keeps the gain as given.
    d->calcColorRatio();
    d->setColorGain(16);
    QCOMPARE(QList<int>({d->param.iGainA, d->param.iGainB, d->param.iGainC}), QList<int>({64, 16, 8}));
    d->setColorGain(101);  // 404 and 50.5 rounded: kept as the low 8 bits
    QCOMPARE(QList<int>({d->param.iGainA, d->param.iGainB, d->param.iGainC}), QList<int>({404 - 256, 101, 51}));
}

void tst_CLED_device::plainDataCopyKeepsTimetables()
{
    auto from = std::make_unique<CLED_device>();
    auto to = std::make_unique<CLED_device>();
    from->param.gammaTable[5] = 500;
    from->param.iBitsC = 8;
    from->param.baBright = QByteArray("\x00\x03", 2);
    to->param.copyPlainData(from->param);
    QCOMPARE(int(to->param.gammaTable[5]), 500);
    QCOMPARE(int(to->param.iBitsC), 8);
    // The number fields and tables were copied, but the timetable keeps the target's own default,
    // not the source's 3.
    QCOMPARE(to->param.baBright, QByteArray("\x00\x07", 2));
}

void tst_CLED_device::paramsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    auto a = std::make_unique<CLED_device>();
    a->buildGammaTable();
    a->param.scanTable[3] = 0x1234;
    a->param.iScanInfo = 0x42;
    a->param.iSpare = 9;
    a->moveScreen(300, 2);
    QVERIFY(a->saveParams(path));
    QCOMPARE(QFileInfo(path).size(), qint64(CLED_device::ParamsFileSize));

    auto b = std::make_unique<CLED_device>();
    QVERIFY(b->loadParams(path));
    // Comparing the two data blocks would miss a field that is left out of both, so two fields are
    // also checked directly.
    QCOMPARE(b->paramsData(), a->paramsData());
    QCOMPARE(int(b->param.iScanInfo), 0x42);
    QCOMPARE(int(b->param.x2), 427);

    // A short file is refused and changes nothing; so is a missing one.
    QFile f(path);
    // One byte less than the fixed size is enough for a refusal.
    QVERIFY(f.resize(CLED_device::ParamsFileSize - 1));
    auto c = std::make_unique<CLED_device>();
    QVERIFY(!c->loadParams(path));
    QVERIFY(!c->loadParams(dir.filePath(QStringLiteral("none"))));
    QCOMPARE(c->paramsData(), CLED_device().paramsData());
}

void tst_CLED_device::settingsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.dat"));
    auto a = std::make_unique<CLED_device>();
    a->baId = "ID1";
    a->baName = "大厅";
    // The first byte counts the entries of three bytes that follow, so 2 makes 1 + 2 * 3 = 7
    // bytes. A count of 0 is followed by a single value, as in the default.
    a->param.baBright = QByteArray("\x02\x08\x00\x05\x12\x00\x02", 7);
    a->param.baPower = QByteArray("\x02\x07\x00\x01\x13\x00\x00", 7);
    a->iExtraFlag = 0;
    a->iExtraValue = 0x1234;
    QVERIFY(a->saveSettings(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds both timetables, the flag byte, the info text and the extra value with its
    // low byte first. The text carries neither a length nor a terminator, so its extent follows
    // only from the size of the file.
    QCOMPARE(f.readAll(), a->param.baBright + a->param.baPower + QByteArray(1, '\0')
                              + QByteArray("KV310-V1.0.0,大厅,ID1") + QByteArray("\x34\x12"));
    f.close();

    auto b = std::make_unique<CLED_device>();
    // The id has to be set before loading: the name is stored only inside the info text, which is
    // taken only for the record's own id.
    b->baId = "ID1";
    QVERIFY(b->loadSettings(path));
    QCOMPARE(b->param.baBright, a->param.baBright);
    QCOMPARE(b->param.baPower, a->param.baPower);
    QCOMPARE(int(b->iExtraFlag), 0);
    QCOMPARE(int(b->iExtraValue), 0x1234);
    QCOMPARE(b->baName, QByteArray("大厅"));

    // A table longer than the record can hold, or a cut file, is refused.
    QVERIFY(!b->readSettingsData(QByteArray("\x05", 1) + QByteArray(15, '\x01') + QByteArray("\x00\x01\x01\x00\x00", 5)));
    // Both tables and the flag are there, but the two bytes of the extra value are missing.
    QVERIFY(!b->readSettingsData(QByteArray("\x00\x07\x00\x01\x01", 5)));
    QVERIFY(!b->loadSettings(dir.filePath(QStringLiteral("none"))));
    // The first refused block ends in two zero bytes, so a partly applied read would show here as
    // 0.
    QCOMPARE(int(b->iExtraValue), 0x1234);
}

void tst_CLED_device::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("params");
    QTest::newRow("parameter file") << true;
    QTest::newRow("settings file") << false;
}

void tst_CLED_device::failedWriteKeepsTheOldFile()
{
    QFETCH(bool, params);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dev.mrl"));
    auto old = std::make_unique<CLED_device>();
    old->baId = "ID1";
    old->buildGammaTable();
    old->param.baBright = QByteArray("\x00\x07", 2);
    QVERIFY(params ? old->saveParams(path) : old->saveSettings(path));
    const QByteArray before = params ? old->paramsData() : old->settingsData();

    auto changed = std::make_unique<CLED_device>();
    // The record differs from the old one in both files: the position goes to the parameters, the
    // brightness table to the settings. Whichever row runs, new content in the file would be
    // noticed.
    changed->baId = "ID1";
    changed->moveScreen(9, 9);
    changed->param.baBright = QByteArray("\x01\x08\x00\x05", 4);
    // Files of this process may grow to 2 bytes only: the new content cannot be written (as on a
    // full disk), and the write must say so and leave the old file whole.
    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with an error that the save can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
    // soft one again.
    tiny.rlim_cur = 2;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool written = params ? changed->saveParams(path) : changed->saveSettings(path);
    // Limit and signal handler are restored before the first check, because a failing QVERIFY
    // leaves the function and the rest of the run would keep the tiny limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);

    QVERIFY(!written);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("dev.mrl")});
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_GUILESS_MAIN(tst_CLED_device)
#include "tst_cled_device.moc"
