#ifndef DABOUT_H
#define DABOUT_H

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: the logo, the program's title and version, and an OK button. Fixed size 320 x 200.
class dAbout : public QDialog
{
    Q_OBJECT
public:
    explicit dAbout(QWidget *parent = nullptr);
    ~dAbout() override;

    QLabel *lbIcon = nullptr;
    QLabel *lbInfo = nullptr;
    QPushButton *btnOK = nullptr;

public slots:
    void loadLanguage();
    void on_btnOK_clicked();
};

#endif // DABOUT_H
