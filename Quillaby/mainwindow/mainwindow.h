#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QString>

#include <functional>

class CDlgUpgrade;
class CFreeNode;
class CTaskInfo;
class QCloseEvent;
class QComboBox;
class QLabel;
class QResizeEvent;
class QSignalMapper;
class QTableWidgetItem;
class QThread;
class QTimer;
class QTreeWidgetItem;
class Ui_MainWindow;
class dAbout;

// The editor's one top-level window. The class is one composition of parts, each in its own file:
//   mainwindow.cpp           the frame: construction, wiring, close, title, the File and About actions
//   mainwindow_language.cpp  the Language menu, the language switch and the window's texts
//   mainwindow_projects.cpp  saving the open projects
//   mainwindow_program.cpp   the program page and the page helpers the frame uses
// Later parts (program tree, region pages, device side, server side) add their own files.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Sets the window title: program title, version and the translated connection mode.
    void refreshTitle();
    // Enables or disables the device tree, the program tree and the property pages together.
    void setEditEnabled(bool enabled);

    // The Language menu: one entry per "language/*.xml" whose root names itself and its icon.
    void initLanguageMenu();
    void addLanguageAction(const QString &path);

    // Saves every open project (its file and its entry in the reopen list). Returns true when every
    // project file was written; failed receives the names of the projects that were not.
    bool saveAllProjects(QStringList *failed = nullptr);

    // Property-page helpers.
    void fillNumberCombo(QComboBox *combo, int from, int to, int step);
    void fillBackground(QWidget *widget, const QColor &colour);

    // How long closing waits for the video conversion worker to end after asking it to stop.
    static int formatThreadStopMs;
    // Starts the external updater (the three numbers, the folder); returns at once. Set by the
    // program's start-up; without it the update action does nothing.
    static std::function<void(int, int, int, const QString &)> autoUpdate;
    // Asks a question with the given buttons and returns the index of the pressed one (0 first).
    // Tests replace it to answer for the operator.
    static std::function<int(QWidget *, const QString &, const QString &, const QStringList &)> askQuestion;
    // Shows a message with one button. Tests replace it to read what the operator would see.
    static std::function<void(QWidget *, const QString &, const QString &)> showMessage;

    Ui_MainWindow *ui = nullptr;
    QLabel *lbStatusInfo = nullptr;
    QLabel *lbStatusSize = nullptr;
    QLabel *lbStatusSelected = nullptr;
    QLabel *lbStatusLink = nullptr;
    QMap<QByteArray, QTreeWidgetItem *> *p_mapDevItem = nullptr;
    bool bFillingPage = false;
    QTimer *p_startTimer = nullptr;
    // The video conversion worker, made on first use by the media page. Closing asks it to stop
    // (QThread's interruption request, which also ends its encoder) and waits a bounded time.
    QThread *p_formatThread = nullptr;
    CFreeNode *p_copyProgram = nullptr;
    bool bSearchTimeOut = false;
    QMap<QString, QString> *p_mapLocalIp = nullptr;
    bool bDhcpStarted = false;
    QSignalMapper *p_weekMapper = nullptr;

signals:
    void updateLanguage();

public slots:
    void languageChange();
    void loadLanguage();
    void begin();
    void WeekChanged(int tag);
    void connectChange();
    void refreshSelectedCount();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    // Frame actions (connected by name).
    void on_actionExit_triggered();
    void on_actionAbout_triggered();
    void on_actionUpgrade_triggered();
    void on_actionUpdate_triggered();
    void on_actionExpandHorizontal_triggered();
    void on_actionExpandVertical_triggered();
    void on_actionExpandAll_triggered();
    void on_twTask_run_itemPressed(QTableWidgetItem *item);

    // Program page.
    void on_rbPlayCount_clicked();
    void on_rbBackground_Color_clicked();

private:
    void stopFormatThread();
    void releasePlayerAfterWidgets();
};

// The question added to the failed-save message when closing (key "ExitWithoutSaving" of "Prompt").
extern QString ExitWithoutSaving;

// The dialog singletons: at most one of each, made on first use by the action that opens it,
// connected to MainWindow::updateLanguage when made, and deleted with the main window.
extern QDialog *gDlgSetting;
extern QDialog *gDlgSendToUsb;
extern dAbout *gDlgAbout;
extern CDlgUpgrade *gDlgUpgrade;
extern QDialog *gDlgLog;
extern QDialog *gDlgManage;

#endif // MAINWINDOW_H
