#ifndef CDLGSETNET_H
#define CDLGSETNET_H

#include <QDialog>
#include <QMap>
#include <QString>

namespace Ui {
class CDlgSetNet;
}

// The connection mode of the local network: which of the PC's interfaces the program talks
// through, and whether a controller is cabled directly to the PC (direct-cable mode) or reached
// through the local network. It only collects the choice: the caller fills it with setData, runs
// it, and after exec() reads bAccepted, strInterface and bDirect; closing it any other way than
// by OK leaves bAccepted false, and the caller then changes nothing.
class CDlgSetNet : public QDialog
{
    Q_OBJECT
public:
    explicit CDlgSetNet(QWidget *parent = nullptr);
    ~CDlgSetNet() override;

    // One combo item per interface of the map (may be null), in name order: "name: address", the
    // name as item data. The interface in use stays current when it is still present (else the
    // first item); the mode buttons show the direct-cable flag.
    void setData(const QMap<QString, QString> *interfaces, const QString &current, bool direct);

    // The choice, valid after OK: the interface's name (empty when the combo had no item).
    QString strInterface;
    bool bDirect = false;
    bool bAccepted = false;

    Ui::CDlgSetNet *ui = nullptr;

public slots:
    void loadLanguage();

private slots:
    void on_btnOK_clicked();
};

#endif // CDLGSETNET_H
