#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "cledregion.h"
#include "filehelpers.h"
#include "cledscreen.h"
#include "ledprojectsize.h"
#include "projecthistory.h"
#include "projectsizememo.h"

class CBusyGuard;
struct CSendCounts;
struct NeighbourTable;
class ExportScope;
class CDlgLog;
class CDlgSetNet;
class CDlgManage;
class CDlgUpdateWait;
class CDlgUpgrade;
class CLED_device;
class CLedLinkDevice;
class CFormatThread;
class CFreeNode;
class CHistoryTableLines;
struct CopiedTexts;
class CLedMediaInfo;
class CLedMediaWidget;
class CLedAnimateItem;
class CLedCanvasView;
class CLedClockWidget;
class CLedCountWidget;
class CLedGraphicInfo;
class CLedGraphicWidget;
class CLedLinkDevice;
class CLedProgram;
class CLedRealTimeFreshWidget;
class CLedRealTimeItem;
class CLedRealTimeTask;
class CLedRegion;
class CLedScreen;
class CLedTableWidget;
class CLedTextWidget;
class ScreenPrepRun;
class CMyRichEdit;
class CTaskInfo;
class QAction;
class QCloseEvent;
class QDialog;
class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRect;
class QScrollArea;
class QMenu;
class QResizeEvent;
class QSignalMapper;
class QSplitter;
class QTableWidgetItem;
class QThread;
class QTimer;
class QToolBar;
class QTreeWidgetItem;
class Ui_MainWindow;
class dAbout;
class dSetting;

// The editor's one top-level window. The class is one composition of parts, each in its own file:
//   mainwindow.cpp           the frame: construction, wiring, close, title, the File and About actions
//   mainwindow_language.cpp  the Language menu, the language switch and the window's texts
//   mainwindow_projects.cpp  new, open, save, save as and reopening the projects at start
//   mainwindow_recent.cpp    File > Open's list of work/ and File > Recent
//   mainwindow_propertyscroll.cpp  the property strip that scrolls sideways on a narrow window
//   mainwindow_tree.cpp      the program tree: order, moving, deleting, copy and paste, its menu
//   mainwindow_rename.cpp    renaming a project, program or region in the program tree
//   mainwindow_panes.cpp     the splitters between the trees, the canvas and the property strip
//   mainwindow_add.cpp       adding programs and regions
//   mainwindow_selection.cpp from the tree's current item to the model's current objects
//   mainwindow_program.cpp   the screen page's name and size, the program page, the size text
//   mainwindow_region.cpp    the region page's common group, the effect controls, the page helpers
//   mainwindow_graphic.cpp   the picture page: the list of pictures, its preview and its buttons
//   mainwindow_device.cpp    the connection text and the count of selected devices
//   mainwindow_devtree.cpp   the device tree: check states and the selection, device details
//   mainwindow_search.cpp    connection modes, the device search and the link-mode switch
//   mainwindow_linktable.cpp the rows of the screen's linked-device table
//   mainwindow_commands.cpp  device commands, the DHCP server, the device settings entries
//   mainwindow_text.cpp      the text page: the rich-text editor, paging and continuous movement
//   mainwindow_server.cpp    the history dialog, logging in again
// Later parts (program tree, region pages, device side, server side) add their own files.
class QThreadPool;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Notices the operator's clicks and keys on the property pages (the size text follows them).
    bool eventFilter(QObject *watched, QEvent *event) override;

    // A search's wait box: as wide as the device list and put over it (mainwindow_search.cpp).
    int searchBoxWidth() const;
    void placeSearchBox(QWidget *box);
    // Sets the window title: program title, version and the translated connection mode.
    void refreshTitle();

    // The window's size, place, maximised state and tool bars as the last session left them
    // (mainwindow_placement.cpp), kept in the settings file when the window closes. Without a
    // kept placement (the first start) the window takes most of its screen, centred, or the whole
    // screen when the screen is too small to show it with room around it. Called before the
    // window is first shown, once its texts are loaded.
    void restoreWindowPlacement();
    void saveWindowPlacement();
    struct FirstPlacement
    {
        bool maximised = false;
        QRect geometry;
    };
    // The first start's placement on a screen whose free area is available, for a window that
    // needs least.
    static FirstPlacement firstPlacement(const QSize &least, const QRect &available);
    // Enables or disables the device tree, the program tree and the property pages together. The
    // trees stay disabled while the program is busy (mainwindow_busy.cpp).
    void setEditEnabled(bool enabled);

    // The busy state (busyguard.h), seen from the window: while a wait pumps events the actions
    // that change the device list, the projects or the selection are disabled, and so are the two
    // trees. busyActions lists those actions.
    QList<QAction *> busyActions() const;
    // Whether a long action may start now: false, with a message to the operator, while the
    // program is busy.
    bool mayStartWork();
    // Opens the management dialog on page 0 (users) or 1 (devices) and refreshes the device tree
    // as the dialog asks.
    void openManage(int mode);
    // Runs the management dialog; afterwards the device tree follows what it changed.
    void runManage(CDlgManage *dialog);

    // The Language menu: one entry per "language/*.xml" whose root names itself and its icon.
    void initLanguageMenu();
    void addLanguageAction(const QString &path);

    // Saves every open project (its file and its entry in the reopen list). Returns true when every
    // project file was written; failed receives the names of the projects that could not be
    // written, declined those the operator chose not to write over another file in work/.
    bool saveAllProjects(QStringList *failed = nullptr, QStringList *declined = nullptr);
    // Says in the status bar which projects were left unsaved at the operator's word.
    void showSaveDeclined(const QStringList &names);
    // How long the status bar says where a project's file stays (closed, or not saved over
    // another).
    static constexpr int ProjectClosedShownMs = 20000;
    // Whether a Save waits for the pictures it names to be made (tests wait for it to be written).
    bool savePending() const { return m_saveWait != 0; }
    // A Save waits this long before the status bar says what it waits for.
    int saveWaitWordsMs = 1000;

    // Projects. An empty path makes a new project; otherwise the project file at path is opened,
    // unless it is missing, unreadable or a project with its ID is already open.
    void openProject(const QString &path);
    // Reopens the projects of the reopen list, else every project in work/; a file refused on
    // the way is named once. A project of the list with more regions than the editor holds stays
    // in the list, and with none opened and one refused no new project is made in its stead.
    void reopenProjects();
    // File > Recent (mainwindow_recent.cpp): the projects opened or saved last, by name, the folder
    // as the tip, a project whose file is gone greyed. Filled again each time it opens.
    void initRecentMenu();
    void fillRecentMenu();
    QMenu *recentMenu() const;
    // Puts the projects at the top of the recent list: their standard files, or path for one.
    void rememberRecent(const QList<CLedScreen *> &screens, const QString &path = QString());
    // Opens a project the operator chose (Open, Recent) and puts it at the top of the recent list.
    void openChosenProject(const QString &path);
    // The open project whose own file path is (the file it was read from, or its standard file in
    // work/), the path resolved as the file system does; null when none is.
    CLedScreen *openProjectOfFile(const QString &path) const;
    // Makes the project the tree's current item, so that its page shows.
    void showOpenProject(CLedScreen *screen);
    // With no project open, or none of the tree's items current, the property strip shows a word
    // instead of the pages (which keep the last object's values) and takes no input; the actions
    // that work on a project are off while none is open. Run whenever projects come or go.
    void refreshOpenProjects();
    QString getNewProjectName(QList<CLedScreen *> *screens);

    // Program tree.
    static QString getTypeIcon(LED_Type_Edit type);
    void sortProgramItems(int index);
    void sortAllProgramItems();
    void resortPrograms(CLedProgram *program);
    // The tree's context menu for an item of that level. The chosen action runs after the menu
    // and the request that opened it have returned (promptActionMenu).
    void showProgramMenu(int level);

    // Adding programs and regions.
    void addProgram(CLedProgram *program = nullptr);
    QString getNewProgramName(QList<CLedProgram *> *programs);
    // The name of a pasted copy of a program named name: "<name> (copy)" in the window's
    // language, then "<name> (copy 2)", "(copy 3)"..., the first that no program of the list has.
    static QString getCopyProgramName(const QList<CLedProgram *> *programs, const QString &name);
    void AddNewItem(LED_Type_Edit type, CLedRegion *region = nullptr);
    QString getNewRegionName(QList<CLedRegion *> *regions, const QString &base);

    // Property pages. Each fill runs while bFillingPage is set, so no page slot writes back.
    void ShowScreenParam(CLedScreen *screen);
    void ShowProgramParam(CLedProgram *program);
    void ShowElementParam(CLedRegion *region);
    void ShowTextParam(CLedRegion *region);
    // The status bar's size text: caption + ": " + the size (sizeText).
    void showSizeInfo(qint64 size, const QString &caption);
    // The program page's word on background music a send would leave out (hidden when none).
    void showMusicLeftOut(CLedProgram *program);
    // Above 1023 bytes whole kilobytes rounded half up ("2K" for 1536), else bytes ("1023B").
    static QString sizeText(qint64 size);
    // The size text again, shortly after the operator's last edit on a property page, after a
    // canvas move or resize and after a video conversion ended: the size of what is selected now.
    void scheduleSizeInfo();
    void refreshSizeInfo();
    // The size of a program's or region's files as the status bar shows it: at once when the
    // pictures they are made from are made (see CPicturePrep), otherwise a word that it is being
    // counted, and the size of what is selected then once they are.
    void showItemSize(CLedProgram *program);
    void showItemSize(CLedRegion *region);
    // The project page's size: a word that it is being counted at once, then the number, counted
    // a slice at a time by a timer (ProjectSizeRun) while the window keeps handling input. A
    // change to the project starts the count again, and leaving the page drops it.
    void startProjectSize(CLedScreen *screen);
    // The project size shown last; -1 while it is being counted or the page shows none.
    qint64 shownProjectSize() const { return m_shownProjectSize; }
    void refreshTableLinkDevice_match(CLedScreen *screen);
    // Device tree (the check boxes are the program's device selection).
    void setChildrenChecked(QTreeWidgetItem *item, int depth);
    void setDeviceSelected(QTreeWidgetItem *item, int depth);
    void showDeviceInfo(CLED_device *device);

    // Connection modes and the device search.
    bool checkLocalNet(bool showMessageBox);
    // Restarts the network on the chosen interface. False when no usable interface is left to
    // search through (the operator is told); then is not called. True: then runs once the network
    // is up, at once when nothing is to be waited for, or later from the window's timers when the
    // FTP server's second try or a direct cable's address is awaited (the wait never re-enters the
    // event loop; it holds the busy state while it runs and ends with the window or the centre,
    // without calling then).
    bool restartNetwork(std::function<void()> then = {});
    // A restart waits for the network (restartNetwork).
    bool restartingNetwork() const { return m_netRestart != nullptr; }
    bool setNetMode(bool ask);
    // The LAN search. It returns at once: the discovery goes out and the window's timer collects
    // the answers for the search's wait, then the parameters are asked, the tree rebuilt and the
    // result shown. While it runs it holds the busy state of a search (a second search is refused
    // by it and one already running is not started again).
    void refreshDevList_local(bool showResult);
    // A LAN search is under way (refreshDevList_local).
    bool localSearchRunning() const { return m_localSearch != nullptr; }
    void refreshLinkMode();
    // The server-mode list asks the device centre to reload the groups and devices of every unit
    // from the management service (the unit tree gUnitTree and the device list). Installed by the
    // program's start-up with the service client; without it the tree is built from the unit
    // tree as it stands. It returns at once; done runs from the event loop once the load ended,
    // and not at all once the context (the window) is gone. False: a level could not be loaded
    // (the window says so).
    static std::function<void(QObject *context, std::function<void(bool ok)> done)> updateDevTreeSvr;
    // How long the search and the direct-cable wait last: gWaitTimes (waittimes.h).


    // Property-page helpers.
    static void fillNumberCombo(QComboBox *combo, int from, int to, int step);
    static void fillBackground(QWidget *widget, const QColor &colour);
    // Makes current the first item whose data is value; with none, no item is current, so the
    // combo never shows a value that is not stored.
    static void selectComboData(QComboBox *combo, int value);
    static void setButtonColor(QWidget *button, const QColor &colour);
    // The colour a colour button shows (its palette's background in the current group).
    static QColor buttonColor(QWidget *button);

    // Starts the external updater (the three numbers, the folder); returns at once. Set by the
    // program's start-up; without it the update action does nothing.
    static std::function<void(int, int, int, const QString &)> autoUpdate;

    Ui_MainWindow *ui = nullptr;
    // The device line: the device found or shown, or the search in progress.
    QLabel *lbStatusInfo = nullptr;
    // Shows a device line made by make, and makes it again when the language changes (a search in
    // progress, no device found); null clears the line.
    void setStatusInfo(const std::function<QString()> &make);
    std::function<QString()> m_statusInfo;
    QLabel *lbStatusSize = nullptr;
    // The count of selected devices.
    QLabel *lbStatusSelected = nullptr;
    QLabel *lbStatusLink = nullptr;
    QMap<QByteArray, QTreeWidgetItem *> *p_mapDevItem = nullptr;
    bool bFillingPage = false;
    QTimer *p_startTimer = nullptr;
    // The video conversion worker, made on first use by the media page. Closing asks it to stop
    // (QThread's interruption request, which also ends its encoder) and waits a bounded time.
    QThread *p_formatThread = nullptr;
    CFreeNode *p_copyProgram = nullptr;
    // The region copied (a program node holding it); p_copyProgram or this, one of them at most.
    CFreeNode *p_copyRegion = nullptr;
    // The rich text of the held copy's text regions as it was when copied (mainwindow_tree.cpp):
    // the original goes on being edited, and each paste starts from the copied text.
    std::shared_ptr<CopiedTexts> m_copied;
    // The server-mode wait box ran out before the online list came: the next search reconnects.
    bool bSearchTimeOut = false;
    QMap<QString, QString> *p_mapLocalIp = nullptr;
    // The LAN search and the network restart while they wait on timers (mainwindow_search.cpp);
    // each continuation carries the number of its run and does nothing for another.
    struct LocalSearch;
    struct NetRestart;
    std::unique_ptr<LocalSearch> m_localSearch;
    std::unique_ptr<NetRestart> m_netRestart;
    quint64 m_localSearchNo = 0;
    quint64 m_netRestartNo = 0;
    void localSearchSend(quint64 no);
    void localSearchListened(quint64 no);
    // Ends the search without a result (the centre went away).
    void dropLocalSearch();
    // Runs next once the network start of restart no has its outcome (at once, or after the FTP
    // server's second try).
    void afterNetworkStart(quint64 no, std::function<void()> next);
    void networkStarted(quint64 no);
    void pollDirectCable(quint64 no);
    void endNetRestart(quint64 no);
    // The server-mode list's refreshes, numbered: only the last one's load is shown.
    quint64 m_svrListNo = 0;
    // Builds the device tree from the unit tree and asks the device server which devices are
    // online (the wait box counts down meanwhile).
    void showSvrList(bool update);
    // Sends the online-list request of the wait box. A link that is down, or whose last attempt
    // failed, is opened anew first, so that the request waits for it: the device server may be
    // back since. False when the request could not be sent (the wait has then ended, told).
    bool askOnlineDevices();
    // The wait box's request waits for the link being opened (m_svrWaitNo is that wait's number):
    // only that wait is ended by a failed attempt. A failed attempt nobody waits for (a Send's or a
    // command's frame opened it) shows nothing here.
    bool m_svrListOnLink = false;
    quint64 m_svrWaitNo = 0;
    void svrLinkFailed();
    bool bDhcpStarted = false;
    QSignalMapper *p_weekMapper = nullptr;
    // The rich-text editor of the text page, shared by every text region.
    CMyRichEdit *p_richEdit = nullptr;

signals:
    void updateLanguage();

private slots:
    void setBusy(bool busy);
    // Names in one message the pictures refused for their declared size since the last message
    // (while projects open, pictures are chosen or shown, in any region or background).
    void showRefusedPictures();

private:
    void applyTreesEnabled();
    bool m_editEnabled = true;
    bool m_refusalsPending = false;
    QList<QPair<QPointer<QAction>, bool>> m_enabledBeforeBusy;

public slots:
    void languageChange();
    void loadLanguage();
    void begin();
    void WeekChanged(int tag);
    void connectChange();
    void refreshSelectedCount();
    // Sets the device tree's check boxes from the devices' selected flags.
    void refreshDevcieListChecked();
    void ItemChanged();
    void ItemRectChanged();
    // The text page's editor: a change is saved into the region's file and rendered; the page
    // actions show the previous or next page in the region.
    void EditChange();
    void PagePreview();
    void PageNext();
    // The text region shown was rendered anew (its large text in once its picture made ahead was
    // in, a render asked for by anything): the page label counts its pages.
    void textRegionRendered();

    // Device tree.
    QString refreshDeviceList(QString AstrID);
    QTreeWidgetItem *addDevTreeItem(CLED_device *ApDev);
    bool refreshDevListParentNode(QTreeWidgetItem *ApItem);
    bool refreshDevListParentNode();
    void twItemChanged(QTreeWidgetItem *item, int column);

    // Device search. In server mode without update, the list's load from the service runs after
    // the call returns (the window disabled and the busy state held meanwhile); the tree, the
    // message of a failed level and the online query follow when it ends.
    void refreshDevList_svr(bool update);
    void updateTimeOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    // Frame actions (connected by name).
    void on_actionExit_triggered();
    void on_actionAbout_triggered();
    void on_actionUpgrade_triggered();
    void on_actionExportToUSB_triggered();
    void on_actionUpdate_triggered();
    // Server side (mainwindow_server.cpp).
    void on_actionHository_triggered();
    void on_actionLog_triggered();
    void on_actionRelogin_triggered();
    void on_actionExpandHorizontal_triggered();
    void on_actionExpandVertical_triggered();
    void on_actionExpandAll_triggered();
    // The task table's and the program tree's context menus, asked for by the right button (or
    // the menu key) on an item: not from inside the press's own signal.
    void taskMenuRequested(const QPoint &pos);
    void programMenuRequested(const QPoint &pos);

    // Screen page.
    void on_ledtName_project_editingFinished();
    void on_btnSetScreenParam_clicked();
    void on_actionSetting_triggered();
    // Device tree and search.
    void on_twDevices_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_twDevices_itemPressed(QTreeWidgetItem *item, int column);
    void on_actionSearch_triggered();
    void on_actionSetNet_triggered();
    // The management dialog on its user or device page (mainwindow_manage.cpp).
    void on_actionManage_user_triggered();
    void on_actionManage_device_triggered();

    // Program page.
    void on_ledtProgram_name_editingFinished();
    void on_sbProgram_No_editingFinished();
    void on_rbPlayCount_clicked();
    void on_sbPlayCount_editingFinished();
    void on_tePlayTime_editingFinished();
    void on_rbBackground_Color_clicked();
    void on_hSliderBGTransparency_valueChanged(int value);
    void on_btBGColorEdit_clicked();
    void on_btBGGraphicSelect_clicked();
    void on_cbBGMusic_toggled(bool on);
    void on_hSliderBGVolume_valueChanged(int value);
    void on_btBGMusic_clicked();
    void on_cbPeriod_clicked();
    void on_dateEdit_Begin_editingFinished();
    void on_dateEdit_End_editingFinished();
    void on_btAddPeriod_clicked();
    void on_btDeletePeriod_clicked();

    // Region page: the common group.
    void on_sbPosX_editingFinished();
    void on_sbPosY_editingFinished();
    void on_sbElementWidth_editingFinished();
    void on_sbElementHeight_editingFinished();
    void on_hSliderElementTransparency_valueChanged(int value);

    // Text page.
    void on_cbContinuousMove_clicked();
    void on_rbContinuous_ToLeft_clicked();
    void on_cbbContinuous_Speed_currentIndexChanged(const QString &text);
    void on_sbContinueInterval_editingFinished();
    void on_hSliderInterval_valueChanged(int value);

    // Picture page (mainwindow_graphic.cpp).
    void on_listWidgetGraphic_currentRowChanged(int row);
    void setListGraphicIndex(int index);
    void on_btAdd_graphic_clicked();
    void on_btDelete_graphic_clicked();
    void on_btMoveUp_graphic_clicked();
    void on_btMoveDown_graphic_clicked();
    void on_gbEffective_Graphic_clicked(bool checked);

    // Projects.
    void on_actionNew_triggered();
    void on_actionOpen_triggered();
    void on_actionSave_triggered();
    void on_actionSaveAs_triggered();

    // Program tree.
    void on_twProgram_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_twProgram_itemPressed(QTreeWidgetItem *item, int column);
    void on_actionUp_triggered();
    void on_actionDown_triggered();
    void on_actionDelete_triggered();
    void on_actionCopy_triggered();
    void on_actionPaste_triggered();

    // Adding programs and regions.
    void on_actionProgram_triggered();
    void on_actionMedia_triggered();
    void on_actionText_triggered();
    void on_actionClock_triggered();
    void on_actionPic_triggered();
    void on_actionTime_triggered();
    void on_actionTemperature_triggered();
    void on_actionHumid_triggered();
    void on_actionTable_triggered();
    void on_actionRTFresh_triggered();

private:
    // The tree items of a program and its regions, and of a region.
    QTreeWidgetItem *makeProgramItem(CLedProgram *program);
    QTreeWidgetItem *makeRegionItem(CLedRegion *region);
    // Whether the project may be written to its standard file: asks before a file that the
    // project was not read from would be replaced.
    bool mayWriteStandardFile(CLedScreen *screen);
    // Writes the project to its standard file in work/ after that question (the written file is
    // the project's own from then on); false when it was not written.
    // offThread: the file's bytes are made here and written by the project files' writer thread
    // (CLedScreen::saveProjectOffThread); true once handed on. A save after it waits for it.
    // declined: set when the operator chose to keep the other file in work/ (nothing failed).
    bool saveToStandardFile(CLedScreen *screen, bool offThread = false, bool *declined = nullptr);
    // The second half of saveToStandardFile, after its question and recordForSave (recorded and
    // skeleton are what that gave): the bytes made, written, and the project marked saved. With
    // made, those bytes (a ProjectFileRun's, just done) are written.
    bool writeStandardFile(CLedScreen *screen, bool recorded, bool offThread, const ProjectSkeleton &skeleton = {},
                           const QByteArray *made = nullptr);
    void connectTreeSelection(bool on);
    // Before the project's item is deleted (which closes the project): true when the project has
    // no change that is not saved, or the operator had it saved or chose not to save it; false
    // when it stays open (Cancel, the box closed, another file in work/ kept, or a save that
    // failed, which is told).
    bool mayCloseProject(CLedScreen *screen);
    // The project's file as it lies on disk (its standard file in work/, else the file it was read
    // from), absolute; empty when it has none.
    QString projectFileOnDisk(const CLedScreen *screen) const;
    // A menu entry as the operator finds it: the menu's title, then the action's ("File › Open").
    static QString menuPath(const QMenu *menu, const QAction *action);
    // A program that takes a video plays no background music: the music that was on is switched
    // off where the video comes in, and the operator is told then (the music file stays chosen).
    void tellMusicOffForVideo(CLedProgram *program);
    // Connects or disconnects the device tree's itemChanged from twItemChanged, and the device
    // centre's updateDevice from refreshDeviceList.
    void connectDeviceTree(bool on);
    void connectDeviceUpdates(bool on);
    // The device centre's updateDevice: refreshDeviceList, except the list without an id on the
    // local network.
    void deviceUpdated(QString AstrID);
    void moveCurrentRegion(bool up);

    // Makes the text page's editor and hooks it up (part of the construction).
    void initTextPage();
    // The current region's text widget, unless the page is being filled or the region is no text.
    CLedTextWidget *textTarget();

    // Picture page: fills it from a picture region (and follows the region's preview), and shows
    // one picture in the preview label and the effect controls.
    void ShowGraphicParam(CLedRegion *region);
    void ShowGraphicInfoParam(CLedGraphicInfo *picture);
    CLedGraphicWidget *graphicTarget();
    void moveGraphic(bool up);
    void clearGraphicPreview();

    // The current region's animated widget when the region has the given kind, else null.
    CLedAnimateItem *effectTarget(int kind);
    // Fills the six effect lists of the text, picture and table pages and connects their controls.
    void connectEffectPages();
    // Sets the effect combos and time spin boxes of the kind's page from the widget.
    void showEffectControls(int kind, CLedAnimateItem *item);
    // The folder a file dialog of the property pages opens at: the folder of current (the file the
    // region or program has) when it exists, else the one last folder of every chooser
    // (lastfolder.h), else the home folder. Always a folder: the dialog never starts with another
    // file's name filled in.
    QString dialogFolder(const QString &current) const;
    // After the operator chose path: its folder is the last folder of every chooser.
    void rememberFolder(const QString &path);
    QMenu *m_recentMenu = nullptr;
    QScrollArea *m_propertyScroll = nullptr;
    // The strip's page while it has nothing to show, and its word.
    QWidget *m_pageNoProject = nullptr;
    QLabel *m_lbNoProject = nullptr;
    QString noProjectText() const;
    // The actions that work on a project: off while none is open.
    QList<QAction *> projectActions() const;
    void applyProjectActions();
    void stopFormatThread();
    void releasePlayerAfterWidgets();

    // ---- Sending a screen (mainwindow_send.cpp), the task table (mainwindow_tasks.cpp) and the
    // screen's link table (mainwindow_linktable.cpp).
public:
    // The size check before sending: then(true) to go on. Linked devices whose size differs from
    // the screen's are named to the operator, who may send the screen size to them first; then
    // runs once their answers are in (from the event loop), else before this call returns.
    void checkInconsistency(CLedScreen *screen, const std::function<void(bool)> &then);
    // Before a send: a screen larger than its controller model shows is sent only when the
    // operator agrees, asked once per screen and size (the answer is kept on the screen under
    // SizeWarnedProperty). True to go on.
    bool confirmModelSize(CLedScreen *screen);
    // The Send from the export on, once the screen's pictures are made ahead: the screen is found
    // by its id, recorded, saved and exported, then checked and sent (sendListed); sending is held
    // until the send's last step. For a project of more programs than one slice exports the record,
    // the save's bytes and the export each have turns of the event loop of their own, the export a
    // slice at a time (DownExportRun), the programs' pages and canvas disabled from the record on:
    // what an edit there changed would be in the file and not in the record, in some programs of
    // the send and not in others, or in the document and not in the file list.
    void sendExported(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId);
    // A Send's save or export is under way, a turn or a slice at a time.
    bool sendExportUnderWay() const { return m_sendExport != nullptr; }
    // Turns of the event loop the Sends' exports took so far (tests count them).
    int sendExportTurns() const { return m_sendExportTurns; }
    // The Send once its fetch target is known (in server mode from the service's answers): the
    // size check, then the send to the selected devices; queued and waitSno tell an upload the
    // devices wait for.
    void sendFound(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId, const QString &list,
                   const QString &target, bool queued, quint16 waitSno);
    static constexpr const char *SizeWarnedProperty = "sizeWarnedFor";
    // Sends the fetch target to every selected device and, on the local network, follows their
    // transfers in a progress box and shows one result message.
    void sendProgram(int AiType, QString AstrFile, QString AstrProject, QString AstrProjectID,
                     QString AstrListFile, bool AbQueued, quint16 AiWaitSno);
    // The local network's road: the selected devices are contacted while the progress box shows,
    // paced, each with its own deadline; then the result message, summary first and failures first.
    void sendProgramLan(int AiType, QString AstrFile, QString AstrProject, QString AstrListFile);
    // After a send: the host's neighbour table at its limit and the datagrams the kernel refused
    // since those readings, in the log and the status line.
    void tellNetworkTrouble(const NeighbourTable &tableBefore, const CSendCounts &countsBefore, int answered);
    // The neighbour table's text (empty: nothing to say of it) and what the kernel refused, into
    // the log and the status line (a few words, the whole text as the tip). Nothing when both are
    // empty.
    void showNetworkTrouble(const QString &table, const CSendCounts &during, int sendBufferBytes);

    void insertTaskRow(CTaskInfo *ApTask, int row);
    // The device centre's task of a row, found by the serial the row keeps; null once the task
    // has left the device centre.
    CTaskInfo *taskOfRow(int row) const;

    void setLinkTableRow(CLedLinkDevice *entry, int row);
    // Every action of the form that nothing handles yet tells the operator so when chosen,
    // instead of doing nothing. Runs last in the constructor, once every handler is connected;
    // actions that have a handler, or were marked already, are left alone.
    void markUnbuiltActions();
    // Widens the captions of the property pages that their language's text does not fit, and
    // makes a window not yet shown wide enough for the tool bars of its top row. Run after texts
    // are loaded.
    void fitCaptions();
    // The project's and the program's name fields take the room their captions do not need.
    void fitNameFields();
    // The font lists of the pages' fixed spots are as wide as the machine's families need (up to
    // a bound); what stands beside them moves along.
    void fitFontLists();
    void fitToolBars();
    // The property pages in a strip that scrolls sideways when the window is narrower than the
    // page shown (mainwindow_propertyscroll.cpp); part of the construction.
    void installPropertyScroll();
    QScrollArea *propertyScroll() const;
    // The link table's size column: whether the device's size matches the screen's, in words of
    // the language file.
    static QString sizeMatchText(bool matches);
    void refreshTableLinkDevice(QString id);

public slots:
    void addTaskInfo(CTaskInfo *ApTask);
    // Gives the pages the width their fixed-spot controls reach, and the stacks the width of the
    // page shown: after a page change and after the texts of a language.
    void fitPropertyPages();

    // ---- The media page (mainwindow_media.cpp).
public:
    void ShowMediaParam(CLedRegion *region);
    // One table row for an item at row (row < 0 or past the end: appended). row < 0 marks a new
    // item: it is looked up in the conversion record first. Items still to convert are queued.
    void addMediaRow(CLedMediaInfo *item, int row);
    // The conversion worker, made on first use; null when p_formatThread holds another thread.
    CFormatThread *formatThread();
    // Queues an item's conversion unless it is queued or being converted already; the size shown
    // follows its result.
    void queueConversion(CLedMediaInfo *item);
    // Queues every video of the project still to convert (State 0) that no worker holds: done when
    // the project is opened and again before whatever needs the converted files (Send, the stick
    // export, the size shown), never only when a region's page is shown.
    void queueConversions(CLedScreen *screen);

public slots:
    void refreshTableMedia_curIndex(int index);

private slots:
    void on_btAdd_media_clicked();
    void on_btDelete_media_clicked();
    void on_btMoveUp_media_clicked();
    void on_btMoveDown_media_clicked();
    void on_tableMedia_currentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);
    void on_cbAdapt_clicked();

private:
    // The current region's media widget, or null (also while a page is being filled).
    CLedMediaWidget *currentMediaWidget() const;
    // The table follows this widget's playback; null follows nothing.
    void followMediaPlayer(CLedMediaWidget *widget);
    // After the list moved the item at from to to: the table shows the same order.
    void moveMediaRow(CLedMediaWidget *widget, int from, int to);
    QMetaObject::Connection m_mediaFollow;

private slots:
    void on_actionSend_triggered();
    void on_actionClear_task_triggered();
    void on_actionClearAll_task_triggered();
    void on_actionResend_triggered();

    // ---- The format lists of the clock and timing pages (mainwindow_formats.cpp).
public:
    // Each item of a format list keeps, under this role, the pattern a region stores and the sign
    // is sent; the text shown is only its name in the current language.
    static constexpr int FormatPatternRole = Qt::UserRole + 1;
    // The pattern of the item at index (its text when it has none); empty for no item.
    static QString formatPattern(const QComboBox *combo, int index);
    // The first item whose pattern is exactly pattern, or -1.
    static int findFormatPattern(const QComboBox *combo, const QString &pattern);

private:
    QList<QComboBox *> formatLists() const;
    // Takes the form's items as the patterns (by item value) and gives each item its pattern.
    void initFormatLists();
    // After a language file refilled the lists: each item gets the pattern of its value.
    void applyFormatPatterns();
    QHash<QComboBox *, QStringList> m_formatPatterns;
    QTimer *m_sizeTimer = nullptr;
    void continueProjectSize();
    // The status bar's project size under the project's present name: the word for counting
    // while a count runs, the number shown last once it ended.
    void showProjectSizeCaption(CLedScreen *screen);
    std::unique_ptr<ProjectSizeRun> m_projectSize;
    // A Send's save and export under way: its busy hold, its screen, whether its save was let
    // write and had the project recorded, what its export left out (CLedScreen::leftOutText), the
    // scope its slices share and the run (none until the save is handed on).
    struct SendExport
    {
        std::shared_ptr<CBusyGuard> sending;
        QString screenId;
        bool save = false;
        bool recorded = false;
        QString leftOut;
        std::unique_ptr<ExportScope> scope;
        std::unique_ptr<DownExportRun> run;
        // The file's skeleton the record made, and the file's bytes being made.
        ProjectSkeleton skeleton;
        std::unique_ptr<ProjectFileRun> file;
    };
    std::shared_ptr<SendExport> m_sendExport;
    int m_sendExportTurns = 0;
    // The saves of each project (by ID) begun so far: a failed write off the window's thread marks
    // its project unsaved only when no later save was begun.
    QHash<QString, quint64> m_offThreadSaves;
    // The next programs whose pictures a Send of a large project asks to be made, then its wait
    // for them (waitForSendPictures) or its save and export.
    void continueSendPrepare(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId,
                             const std::shared_ptr<ScreenPrepRun> &run);
    void waitForSendPictures(const std::shared_ptr<CBusyGuard> &sending, const QString &screenId);
    // The Send's save made and handed on after its record, a few programs a turn of the event
    // loop for a large project, then its export begun.
    void continueSendSave(const std::shared_ptr<SendExport> &state);
    // The programs' pages on again and the status bar cleared: the Send's save and export are over.
    void endSendExport();
    // The next slice of the Send's export, or the Send's next step once it is over.
    void continueSendExport();
    // The Send after its export: the readiness test, the word about music left out, then the
    // fetch target and the devices.
    void sendListed(const std::shared_ptr<SendExport> &state, const QString &list);
    QTimer *m_projectSizeTimer = nullptr;
    qint64 m_shownProjectSize = -1;
    // The refusals told (their text) with the stamp of the file then: one is told once while its
    // file stays as it is.
    QHash<QString, FileStamp> m_toldRefusals;
    // The project count goes on once the screen's pictures are made; each new count has a new
    // number, so a wait for an earlier one ends without effect.
    quint64 m_projectSizeRunNo = 0;
    bool m_projectSizePicturesMade = false;
    // The last count, shown again while nothing it was made from changed.
    CProjectSizeMemo m_projectSizeMemo;
    // What a count starts from: the project as its history last recorded it, or a null text while
    // a change waits to be recorded (nothing is kept or taken then).
    QString projectSizeBasis(CLedScreen *screen) const;
    // Starts a count of the screen (no kept size stands for it).
    void countProjectSize(CLedScreen *screen);
public:
    // Something a count reads changed outside the project's text (a picture made, a video
    // converted): the next selection of the project counts again.
    void forgetProjectSize() { m_projectSizeMemo.invalidate(); }
    const CProjectSizeMemo &projectSizeMemo() const { return m_projectSizeMemo; }
private:
    // The same for a program's or region's size: only the last wait shows a size, and none once
    // the project page was shown.
    quint64 m_itemSizeWait = 0;
    bool itemPicturesMade(int making, const QString &caption);

    // ---- The clock page (mainwindow_clock.cpp).
public:
    // Fills the page from a clock region (called while bFillingPage is set).
    void ShowClockParam(CLedRegion *region);
    // Fills the dial-picture list from "images/clock" of the working folder; the item of the
    // picture named like current, or null.
    QListWidgetItem *fillClockBgList(const QString &current);
    // The order spin box of a line (0 lunar .. 3 time) shows the line's position + 1.
    void showClockOrder(int line, CLedClockWidget *clock);
    // The time-zone list chooses nothing (the sign keeps its own clock): disabled, it shows this
    // computer's offset from UTC, whose time the preview draws, and its tip says where the sign's
    // time is set. Run after the list is refilled and whenever the page shows a clock.
    void showSignClockZone();
    // A new clock names the week days in the window's language when the week list offers that
    // set (the clock's own default is the Chinese set).
    void giveClockWindowsWeekDays(CLedRegion *region);

private:
    // The current region's clock widget when a page slot may write to it, else null.
    CLedClockWidget *clockTarget();
    // Runs the colour dialog on a colour button; a chosen colour is shown on the button.
    QColor chooseButtonColor(QPushButton *button);
    void clockLineShown(int line);
    void clockLineFormat(int line, const QString &text);
    void clockLineSize(int line, const QString &text);
    void clockLineFont(int line, const QString &family);
    void clockLineColour(int line);
    void clockLineOrder(int line);
    void readClockSpacing(CLedClockWidget *clock);

private slots:
    void on_rbClockAnalog_clicked();
    void on_rbClockTicks_clicked();
    void on_btn_colorHour_clicked();
    void on_btn_colorMinute_clicked();
    void on_btn_colorSecond_clicked();
    void on_btn_colorScaleHour_clicked();
    void on_btn_colorScaleMinute_clicked();
    void on_cbbScaleTypeHour_currentIndexChanged(int index);
    void on_cbbScaleTypeMinute_currentIndexChanged(int index);
    void on_cbb_font_scaleNumber_currentIndexChanged(const QString &text);
    void on_cbb_sizeScaleNumber_currentIndexChanged(const QString &text);
    void on_lstBGGraphic_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_rbClockAlignBottom_clicked();
    void on_cbLunar_clicked();
    void on_cbClockDate_clicked();
    void on_cbClockWeek_clicked();
    void on_cbClockTime_clicked();
    void on_cbbFormatDate_currentIndexChanged(const QString &text);
    void on_cbbFormatWeek_currentIndexChanged(const QString &text);
    void on_cbbFormatTime_currentIndexChanged(const QString &text);
    void on_cbb_sizeLunar_currentIndexChanged(const QString &text);
    void on_cbb_sizeClockDate_currentIndexChanged(const QString &text);
    void on_cbb_sizeClockWeek_currentIndexChanged(const QString &text);
    void on_cbb_sizeClockTime_currentIndexChanged(const QString &text);
    void on_cbb_font_lunar_currentIndexChanged(const QString &text);
    void on_cbb_font_date_currentIndexChanged(const QString &text);
    void on_cbb_font_week_currentIndexChanged(const QString &text);
    void on_cbb_font_time_currentIndexChanged(const QString &text);
    void on_btn_colorLunar_clicked();
    void on_btn_colorDate_clicked();
    void on_btn_colorWeek_clicked();
    void on_btn_colorTime_clicked();
    void on_sbClockTextInsert_editingFinished();
    void on_cbClockLine_clicked();
    void on_sb_clockSort_lunar_editingFinished();
    void on_sb_clockSort_date_editingFinished();
    void on_sb_clockSort_week_editingFinished();
    void on_sb_clockSort_time_editingFinished();

    // ---- The page of the timing, temperature and humidity regions (mainwindow_count.cpp).
public:
    void ShowCountParam(CLedCountWidget *widget);
    void ShowTimingParam(CLedRegion *region);
    void ShowTempParam(CLedRegion *region);
    void ShowHumidParam(CLedRegion *region);

private:
    // The current region's count widget when a page slot may write to it and the region has the
    // kind, else null; countPageTarget takes the kind of the inner page shown.
    CLedCountWidget *countTarget(int kind);
    CLedCountWidget *countPageTarget();

private slots:
    void on_cbLine_count_clicked();
    void on_sbInsert_count_editingFinished();
    void on_ledtAppend_front_editingFinished();
    void on_cbb_font_append_front_currentIndexChanged(const QString &text);
    void on_cbb_sizeAppend_front_currentIndexChanged(const QString &text);
    void on_btn_colorAppend_front_clicked();
    void on_ledtAppend_behind_editingFinished();
    void on_cbb_font_append_behind_currentIndexChanged(const QString &text);
    void on_cbb_sizeAppend_behind_currentIndexChanged(const QString &text);
    void on_btn_colorAppend_behind_clicked();
    void on_cbb_font_number_currentIndexChanged(const QString &text);
    void on_cbb_sizeNumber_currentIndexChanged(const QString &text);
    void on_btn_colorNumber_clicked();
    void on_cbb_font_Unit_currentIndexChanged(const QString &text);
    void on_cbb_sizeUnit_currentIndexChanged(const QString &text);
    void on_btn_colorUnit_clicked();
    void on_dtTarget_editingFinished();
    void on_cbbFormat_timing_currentIndexChanged(const QString &text);
    void on_rbReverse_clicked();
    void on_cbDay_clicked();
    void on_rbCelsius_clicked();

    // ---- The table page (mainwindow_table.cpp).
public:
    // Fills the page from a table region (called while bFillingPage is set).
    void ShowTableParam(CLedRegion *region);

private:
    // The current region's table widget when a page slot may write to it, else null.
    CLedTableWidget *tableTarget();
    // Imports the workbook at path into the table (CLedTableWidget::loadTable) and shows the end.
    // One workbook is read at a time: a new import replaces the one still reading, in this region
    // or another.
    void startTableLoad(CLedTableWidget *table, const QString &path);
    void showTableReading(bool reading);
    void tableLoaded(CLedTableWidget *table, quint8 result, const QString &path);
    // A table's render measured its lines anew: the project's history takes their heights as
    // they are, without a step (unless a change not recorded yet takes them in).
    void settleMeasuredLines(CLedTableWidget *table);
    // The import under way, with its program (whose part of the history text the import changes)
    // and its connections.
    QPointer<CLedTableWidget> m_tableLoad;
    QPointer<CLedProgram> m_tableLoadProgram;
    QList<QMetaObject::Connection> m_tableLoadConnections;

private slots:
    void on_btnOpen_table_clicked();
    void on_btnEdit_table_clicked();
    void on_cbContinue_up_toggled(bool checked);
    void on_cbbAlign_h_table_currentIndexChanged(int index);
    void on_cbbAlign_v_table_currentIndexChanged(int index);
    void on_cbContinue_up_clicked(bool on);
    void on_sbSpeed_table_editingFinished();
    void on_sbInterval_table_editingFinished();
    void on_cbColor_border_clicked(bool on);
    void on_btn_color_border_clicked();
    void on_cbWidth_border_clicked(bool on);
    void on_sbWidth_border_editingFinished();
    void on_cbBgColor_clicked(bool on);
    void on_btnColor_bg_clicked();
    void on_cbWidth_cell_clicked(bool on);
    void on_sbWidth_cell_editingFinished();
    void on_cbHeight_cell_clicked(bool on);
    void on_sbHeight_cell_editingFinished();
    void on_cbAlign_h_cell_clicked(bool on);
    void on_cbbAlign_h_currentIndexChanged(int index);
    void on_cbAlign_v_cell_clicked(bool on);
    void on_cbbAlign_v_currentIndexChanged(int index);
    void on_cbColor_text_clicked(bool on);
    void on_btn_color_text_clicked();
    void on_cbSize_text_clicked(bool on);
    void on_sbSize_text_editingFinished();
    void on_cbFont_text_clicked(bool on);
    void on_fcb_text_currentIndexChanged(const QString &text);
    void on_cbStyle_text_clicked(bool on);
    void on_cbBold_clicked(bool on);
    void on_cbItalics_clicked(bool on);
    void on_cbUnderline_clicked(bool on);

    // ---- The real-time refresh page and its sending (mainwindow_realtime.cpp).
public:
    // Fills the page from a real-time region (called while bFillingPage is set).
    void ShowRTFreshParam(CLedRegion *region);
    void ShowRTResInfoParam(CLedRealTimeItem *res);
    void ShowRTTaskParam(CLedRealTimeTask *task, const QRect *rect);
    void showRectValues(const QRect *rect);
    void showTaskRect(const QRect *rect);
    // Reads the rectangle editor (or the task editor) into rect and rewrites its entry.
    void readRect(QRect *rect, QListWidgetItem *item, int id, bool fromTaskEditor);
    void refreshRectItem(QListWidgetItem *item, const QRect *rect, int id);
    void refreshTaskItem(QListWidgetItem *item, const CLedRealTimeTask *task, const QRect *rect);
    // Whether the task editor's ids are usable (telling the operator why not).
    bool checkTask(const QRect *rect, const CLedRealTimeItem *res);
    void readTask(CLedRealTimeTask *task, QListWidgetItem *item, QRect *rect);
    static QString rectText(const QRect *rect, int id);
    static QString taskText(const CLedRealTimeTask *task, const QRect *rect);

private:
    // The current region's real-time widget when a page slot may write to it, else null.
    CLedRealTimeFreshWidget *rtTarget();
    static void setRowQuietly(QListWidget *list, int row);
    void refillRTRects(CLedRealTimeFreshWidget *widget);
    void refillRTTasks(CLedRealTimeFreshWidget *widget);
    void reportDroppedTasks(CLedRealTimeFreshWidget *widget, int dropped);
    void moveRTRes(int delta);
    void moveRTRect(int delta);
    CLedRealTimeItem *currentRTTextRes(CLedRealTimeFreshWidget *widget);
    void renderRTTextRes(CLedRealTimeFreshWidget *widget, CLedRealTimeItem *res);
    // Why a task cannot be sent, or an empty text.
    QString rtTaskSendProblem(CLedRealTimeFreshWidget *widget, const CLedRealTimeTask *task);
    // The region whose tasks a send action sends and its program's number, or null.
    CLedRealTimeFreshWidget *rtSendTarget(int *pid);
    // Runs send for each selected device in id order and reports the replies in one box.
    void sendRTToSelected(const std::function<int()> &send);

private slots:
    void on_btAdd_rt_text_clicked();
    void on_btAdd_rt_pic_clicked();
    void on_btDelete_rtRes_clicked();
    void on_btMoveUp_rtRes_clicked();
    void on_btMoveDown_rtRes_clicked();
    void on_listWidgetRTRes_currentRowChanged(int row);
    void on_ledtSource_editingFinished();
    void on_cbb_font_res_currentIndexChanged(const QString &text);
    void on_cbb_size_res_currentIndexChanged(const QString &text);
    void on_btn_color_res_clicked();
    void on_btAdd_rect_clicked();
    void on_btSave_rect_clicked();
    void on_btDelete_rect_clicked();
    void on_btMoveUp_rt_rect_clicked();
    void on_btMoveDown_rt_rect_clicked();
    void on_listWidgetRTRect_currentRowChanged(int row);
    void on_sbRectID_task_editingFinished();
    void on_cbRectReset_toggled(bool checked);
    void on_btAdd_rt_task_clicked();
    void on_btSave_rt_task_clicked();
    void on_btDelete_rt_task_clicked();
    void on_listWidgetRTTask_currentRowChanged(int row);
    void on_btnSend_rt_clicked();
    void on_btnSendAll_rt_clicked();

    // ---- Device commands, the DHCP server and the device settings entries (mainwindow_commands.cpp).
public:
    // Makes each selected device current in id order and runs send, which sends one command to
    // the current device and returns its serial (or -1 when nothing went out). With report, one
    // line per device under title follows from the event loop once the replies are in (at most
    // waitMs); nothing waits inside the call. The device current before is current again
    // afterwards. The number of devices sent to.
    int sendToSelected(const std::function<int()> &send, const QString &title, int waitMs, bool report);
    // The common body of screen off and screen on.
    void switchScreen(bool on);
    // The time the clock synchronisation sends; tests replace it to tell the devices apart.
    static std::function<QDateTime()> currentTime;

private:
    // The device settings dialog on page 0 (device, modal), 1 (power) or 2 (brightness).
    void openDeviceSetting(int page);

private slots:
    void on_actionClearScreen_triggered();
    void on_actionTiming_triggered();
    void on_actionCloseDevice_triggered();
    void on_actionOpenDevice_triggered();
    void on_actionReboot_triggered();
    void on_actionDhcp_triggered();
    void on_btnSetDeviceParam_clicked();
    void on_actionDeviceSet_triggered();
    void on_btnSetPower_clicked();
    void on_actionSetPower_triggered();
    void on_btnSetLight_clicked();
    void on_actionSetLight_triggered();
    void on_actionSetNet_device_triggered();
    void on_actionSendOne_triggered();
    void on_actionSendAll_triggered();
    void on_actionComandAll_triggered();

    // ---- The edit history and the Edit menu (mainwindow_history.cpp).
public:
    // A project's history (the current project's without one); null without a project.
    CProjectHistory *history(CLedScreen *screen = nullptr) const;
    // Makes what changed in the current project since the last step one step of its history.
    // field names the property-page control the change came from: steps of one control at one
    // place in a row become one.
    void recordChange(const QString &field = QString());
    // A project was saved: its history marks this state as the one on disk. recorded: the project
    // was recorded by recordForSave just before it was written.
    void markSaved(CLedScreen *screen, bool recorded = false);
    // Before a save of the current project: records what changed, so that every program's kept
    // part of the history text is its text and the save can write the parts (sorting the
    // programs first, as the save does). False, with nothing done, for a project that is not
    // current or has no history: its save writes every program anew.
    // prepareAhead: the pictures of the recorded project are asked to be made ahead, as after any
    // record; a Send asked that at its click, and its export makes what is not made.
    // skeleton: the project file's skeleton, made of the record's own node, for the save's bytes.
    bool recordForSave(CLedScreen *screen, bool prepareAhead = true, ProjectSkeleton *skeleton = nullptr);
    // Where the program tree's selection is within the current project.
    ProjectPlace currentPlace() const;
    // How long keys typed in one property-page field rest before the run is recorded as a step;
    // the focus leaving the field, a click or a key elsewhere records it at once.
    int typingPauseMs = 1000;
    QAction *actionUndo = nullptr;
    QAction *actionRedo = nullptr;
    QAction *actionCut = nullptr;
    QMenu *menuEdit = nullptr;
    // The tool bar of undo and redo, in the row of tool bars (the zoom keeps toolBarZoom in the
    // status bar).
    QToolBar *toolBarEdit = nullptr;

    // ---- The canvas and its zoom (mainwindow_zoom.cpp).
    CLedCanvasView *canvas = nullptr;
    QMenu *menuView = nullptr;
    QAction *actionZoomIn = nullptr;
    QAction *actionZoomOut = nullptr;
    QAction *actionZoomFit = nullptr;
    QAction *actionZoomActual = nullptr;
    QToolBar *toolBarZoom = nullptr;
    // The zoom applied, in percent.
    QLabel *lbZoom = nullptr;
    void initZoom();
    void refreshZoomActions();

public slots:
    void undoStep();
    void redoStep();
    // Copies the selected program or region and deletes it.
    void cutSelection();

private:
    void initHistory();
    // Gives a project opened or made its history, its start settled.
    void startHistory(CLedScreen *screen);
    // Called for the operator's clicks and keys anywhere in the window: the change they made is
    // recorded once they have been handled; keys for one page control once they rest
    // (typingPauseMs), or before anything else the operator does is handled.
    // False when the event must go no further: its widget went with an undo or redo it made.
    bool noticeInput(QObject *watched, QEvent *event);
    void recordPending();
    // Whether what runs now (a dialog, a wait other than a Send's before its save) may change any
    // program, so that a record meanwhile must write every program anew.
    static bool waitMayChangePrograms();
    // What runs from here may change any program: it is recorded as an action's change is, in
    // slices once the window no longer waits (a Send marks its export so).
    void markWideChange();
    // narrow: only the operator's own input in the window since the last record, no action or
    // dialog: then only the programs shown since are written anew (the others cannot have changed).
    // The pictures of the programs whose part changed are asked to be made ahead (prepareAhead),
    // and the file's skeleton kept for a save (skeleton).
    void recordChange(const QString &field, bool narrow, bool prepareAhead = true, ProjectSkeleton *skeleton = nullptr);
    // Asks for the pictures of the programs whose part of the history text is not the one they
    // were last asked for: a step changes the programs it changed, and asking a thousand
    // programs' regions after every click held the window for a sixth of a second in all.
    void prepareChangedPrograms(CLedScreen *screen);
    // Hands what is typed in a property-page field that writes the model only when its editing
    // finishes (names, positions, sizes) to the model now, as the end of its editing does.
    void commitFieldEdit();
    // Rebuilds a project from a step's text. A large table's lines in the programs it reads again
    // are read on a worker first (CHistoryTableLines), the window going on meanwhile: the project
    // stays as it is until they are read, and is then rebuilt at once (applyRestore).
    void restoreProject(CLedScreen *screen, const QString &xml, const ProjectPlace &place);
    void applyRestore(CLedScreen *screen, const QString &xml, const ProjectPlace &place, CHistoryTableLines *tableLines);
    // The restore waiting for its lines, if any, is made now: the lines not read yet are read on
    // this thread. Called before anything the operator does is handled and before whatever else
    // reads or changes a project's programs for a step, a save or a close, so that it finds the
    // project as the undo or redo leaves it, never half-way.
    void finishRestore();
    struct PendingRestore
    {
        QPointer<CLedScreen> screen;
        QString xml;
        ProjectPlace place;
        std::shared_ptr<CHistoryTableLines> lines;
        std::shared_ptr<std::atomic<bool>> abandoned;
        QObject *watcher = nullptr;
        // Imports' blocks wait while it lives (CLedTableWidget::holdBuiltBlocks).
        std::shared_ptr<void> blockHold;
    };
    PendingRestore m_pendingRestore;
    // Tables measured while a restore waited or was made: their heights are taken once it is
    // made, one table a turn (each takes the project's text), started by settleMeasuredInTurns.
    QVector<QPointer<CLedTableWidget>> m_measuredMeanwhile;
    bool m_measuredTurnStarted = false;
    int m_measuredLinesTurns = 0;
    void settleMeasuredInTurns();
    // The heights of a table measured, being put into its program's part and the project's text
    // on a worker (TableHeightsWork), with the history's text they are put in place of.
    struct PendingSettle
    {
        QPointer<CLedScreen> screen;
        QPointer<CLedProgram> program;
        QPointer<CLedTableWidget> table;
        QString settled;
        std::shared_ptr<TableHeightsWork> work;
        QObject *watcher = nullptr;
    };
    PendingSettle m_pendingSettle;
    // The heights on the worker, if any, are taken now (what the worker has not done yet is done
    // on this thread): called before anything else reads or changes the history's text or the
    // programs' parts (a record, an undo or redo, a save, the operator's input, another table's
    // heights), so that it finds them taken as when they came.
    void finishSettle();
public:
    // Whether a table's measured heights are being put into the history's text beside the window
    // (tests and the benchmark wait).
    bool settleUnderWay() const { return m_pendingSettle.watcher != nullptr; }
    // Programs' parts of the history text up to this many characters take their tables' measured
    // heights at once, on the window's thread; longer ones on a worker (the search and copy of a
    // part of 1000 x 32 cells and the project's text joined with it took 40-60 ms).
    qint64 settleInlineChars = 64 * 1024;
    // Whether an undo or redo is waiting for its tables' lines (tests and the benchmark wait).
    bool restoreUnderWay() const { return m_pendingRestore.watcher != nullptr; }
    // Whether anything of the history is still to come: a record (of an input, of typing, of an
    // action), an undo or redo, a table's heights, a paste or a workbook being read (tests wait
    // for the window to rest).
    bool historyWorkPending() const;
    // Turns that took the heights of a table measured while an undo or redo rebuilt the project,
    // one table a turn (tests count them).
    int measuredLinesTurns() const { return m_measuredLinesTurns; }
    // Tables' lines of an undo or redo up to this many characters are read at once, on the
    // window's thread; more are read on a worker (some 200 cells; a few milliseconds).
    qint64 restoreInlineChars = 64 * 1024;
private:
    void refreshEditActions();
    void loadEditTexts();
    // What a step is called in the tips of Undo and Redo: the action that made it, if one did,
    // and the item of the program tree where it was made.
    QString stepName(const ProjectPlace &place) const;
    // The Save's wait for the pictures it names (a large photo's copy still being made): its
    // number (0 for none), the pictures' file names and what the status bar shows meanwhile.
    quint64 m_saveWait = 0;
    QStringList m_saveWaitFiles;
    QString m_saveWaitShown;
    // Asks for the pictures a save of the open projects would name that are not made yet and
    // decode slowly (the rest the save makes as it writes); their file names.
    QStringList askSlowPicturesForSave();
    void saveWhenPicturesMade();
    // Saves every open project once no picture it names waits to be made, and says what failed.
    void saveOncePicturesMade();
    // The action triggered since the last record, as its menu names it.
    QString m_stepAction;
    QTimer *m_recordTimer = nullptr;
    // Whether an open project has changes that are not saved (the title's star).
    bool m_unsaved = false;
    QString m_pendingField;
    // Whether the pending record is a run of typing in m_pendingField, waiting for a pause.
    bool m_typing = false;
    bool m_restoring = false;
    // An action ran or a dialog was open since the last record: it may have changed any program.
    bool m_wideChange = false;
    // The record of such a change: every program of the project is written anew for the history
    // text, a slice at a time between the window's events (all of a large project at once held the
    // window for most of a second), and the step is made once all are. Anything else the operator
    // does, any other record, undo, redo and saving finish it at once first, so the step holds
    // what the action changed and nothing after it.
    struct WideRecord
    {
        QPointer<CLedScreen> screen;
        QVector<QPointer<CLedProgram>> programs;
        int next = 0;
        QString field;
        bool active = false;
        // Not a record: the programs whose parts an undo or redo took from the text, written anew
        // to prove them; one that reads otherwise makes the history take the text the project
        // makes (no step).
        bool check = false;
        bool mismatch = false;
    };
    void startPartCheck(CLedScreen *screen, const QVector<QPointer<CLedProgram>> &programs);
    // Ends a check unfinished; the programs it had not written yet.
    QVector<QPointer<CLedProgram>> dropPartCheck();
    WideRecord m_wideRecord;
    // Up to this many programs (a few tens of milliseconds) an action's record writes at once.
    static constexpr int WholeRecordPrograms = 64;
    QTimer *m_wideTimer = nullptr;
    void startWideRecord(const QString &field);
    // Writes programs anew for about budgetMs (at least one); true once every one is.
    bool writeWidePrograms(int budgetMs);
    void continueWideRecord();
    // Writes the programs left and records the step.
    void finishWideRecord();
public:
    // Whether a record after an action is still writing programs (tests and the benchmark wait).
    bool recordUnderWay() const { return m_wideRecord.active; }
    // How long a slice of such a record writes programs before the window handles its events
    // again (at least one program a slice).
    int recordSliceMs = 20;
private:
    // Copy, cut and paste of regions.
    void copyRegion();
    void pasteRegion();
    // The region (its program node) or the program a paste puts in, its text regions naming their
    // new files, which are written by then.
    void placePastedRegion(CLedProgram *program, CFreeNode *node, int kind);
    void placePastedProgram(CLedScreen *screen, CFreeNode *node);

    // A paste whose text files take long to write (a file too large to hold is copied, or held
    // texts of megabytes are written) writes them on a worker, and the region or program goes in
    // once they are all written whole: until then nothing names them, so a save, an export or an
    // undo meanwhile sees the project without the paste, never a half-written file. Its program
    // or project deleted or taken away by an undo meanwhile, the paste is dropped with its files.
    // The status bar says so meanwhile, besides the busy cursor. A file is written under a name of
    // its own ("<name>.<process id>@<host>.part") and takes its name once whole; a paste one of
    // whose files cannot be written (a full disk, a folder not writable) does not go in: its files
    // are removed, and a box says so.
    struct PendingPaste;
    QList<std::shared_ptr<PendingPaste>> m_pendingPastes;
    // Runs job on the one worker that reads a copy's texts of megabytes and writes the pastes'
    // files, in turn: a paste made before its copy's texts are read is written after them.
    static void onTextFileWorker(std::function<void()> job);
    // Holds the texts of the copy's text regions (a program node), read at once when they are
    // small, else on the worker from the files opened now.
    void takeCopiedTexts(CFreeNode *programNode);
    void startPendingPaste(const std::shared_ptr<PendingPaste> &paste);
    // The cursor and the status bar back as they were once no paste waits.
    void endPasteWait();
    void tellPasteNotWritten();
    QString m_pasteWaitShown;
    // Called with each paste whose files the worker wrote or gave up.
    void finishPendingPaste(const std::shared_ptr<PendingPaste> &paste);
    // Drops the pastes whose program or project is gone.
    void dropOrphanPastes();
    void dropPendingPaste(const std::shared_ptr<PendingPaste> &paste);
    // At the window's end: every paste given up, its worker waited for, its files removed.
    void dropAllPendingPastes();
public:
    // Pastes waiting for their files (tests and the benchmark wait for none), and whether a worker
    // still writes files of a paste, also one given up (it removes them).
    int pastesPending() const { return m_pendingPastes.size(); }
    bool pasteWritesUnderWay() const { return m_pasteWrites > 0; }
    // Whether the texts of the copy held are still being read.
    bool copyReadUnderWay() const;
    // Removes what pastes of processes gone left half-written in work/ (killed while a worker
    // wrote). Files of a process still running, on this machine or another, stay.
    static void removeLeftPasteFiles();
private:
    int m_pasteWrites = 0;

    // Tells the operator that the project file at path is not opened: its program (from 1) holds
    // regions, more than the editor holds.
    void refuseCrowdedProject(const QString &path, int program, int regions);
    // Entries of the reopen list (file name in work/, project name) whose project holds more
    // regions than the editor does: they are kept in the list at every save, so a project the
    // operator left open does not drop out of it without a word.
    QList<QPair<QString, QString>> m_keptReopenEntries;
    // The file refuseCrowdedProject refused last.
    QString m_crowdedRefused;

    // ---- The panes (mainwindow_panes.cpp): the program tree, the canvas and the device tree in a
    // splitter, and that over the property strip in another; the operator drags their borders.
public:
    QSplitter *paneSplitter() const;
    QSplitter *stripSplitter() const;
    // Both splitters' sizes in one value for the settings file, and back; false when the value
    // holds no sizes of these splitters (they keep what they had).
    QByteArray savePaneSizes() const;
    bool restorePaneSizes(const QByteArray &kept);
private:
    void installPaneSplitters();
    // The trees at their first start's widths, the canvas taking the rest.
    void defaultPaneSizes();
    QSplitter *m_paneSplitter = nullptr;
    QSplitter *m_stripSplitter = nullptr;

    // ---- Renaming in the program tree (mainwindow_rename.cpp): Rename in the tree's menu, F2 or
    // a double click edit the current item's name in place.
    void installTreeRename();
    // The real-time page's id label of a list with no entry chosen.
    void showNoRTChoice(QLabel *id);
    // Gives the current item's project, program or region the name text (trimmed); an empty
    // name changes nothing.
    void renameCurrentItem(const QString &text);
private slots:
    void on_actionRename_triggered();
};

// The question added to the failed-save message when closing (key "ExitWithoutSaving" of "Prompt").
extern QString ExitWithoutSaving;

// The dialog singletons: at most one of each, made on first use by the action that opens it,
// connected to MainWindow::updateLanguage when made, and deleted with the main window.
extern dSetting *gDlgSetting;
extern QDialog *gDlgSendToUsb;
extern dAbout *gDlgAbout;
extern CDlgUpgrade *gDlgUpgrade;
extern CDlgLog *gDlgLog;
extern QDialog *gDlgManage;
// The wait box of the server-mode device list and search, made on first use (the main window is
// its parent).
extern CDlgUpdateWait *gDlgUpdateWait;

#endif // MAINWINDOW_H
