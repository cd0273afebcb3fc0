#ifndef DSETTING_H
#define DSETTING_H

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The device settings dialog. Its pages are the stacked widget swSet's: 0 device, 1 power,
// 2 brightness, 3 smart set, 4 advanced, 5 the project size that the editor asks for. The device
// pages are filled in by the device side; the project-size page is complete here.
class dSetting : public QDialog
{
    Q_OBJECT
public:
    explicit dSetting(QWidget *parent = nullptr);
    ~dSetting() override;

    // Shows one page and sets the window title from the page's title key; a number above 5
    // changes neither title nor content, and swSet keeps its page.
    void showPage(int page);
    // Stores the size and shows it in the two spin boxes.
    void setProjectSize(int width, int height);
    void showProjectSize();

    // The project size: what setProjectSize stored, or the spin boxes' values when OK closed it.
    int iProjectWidth = 128;
    int iProjectHeight = 128;

    QStackedWidget *swSet = nullptr;
    QWidget *pageSetScreen = nullptr;
    QWidget *pageSetPower = nullptr;
    QWidget *pageSetLight = nullptr;
    QWidget *pageSetIntelligent = nullptr;
    QWidget *pageSetAdvanced = nullptr;
    QWidget *pageSetProgram = nullptr;
    QLabel *lbProjectWidth = nullptr;
    QLabel *lbProjectHeight = nullptr;
    QSpinBox *sbProjectWidth = nullptr;
    QSpinBox *sbProjectHeight = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

signals:
    void updateLanguage();

public slots:
    void loadLanguage();
    void on_btnOK_clicked();
};

#endif // DSETTING_H
