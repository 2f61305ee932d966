#pragma once

#include <QMainWindow>
#include <QStringList>

class ContactBook;
class ContactPane;
class GroupPane;
class ProgramSettings;
class QFrame;
class QSplitter;

// The main window: a frame holding the group pane and the contact pane, the header and
// the bar of commands. It ties the panes to each other and to the settings; the
// commands that open a window are signals (the panes' own ones too).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ContactBook& book, ProgramSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The contact book the window shows.
    const ContactBook& book() const { return m_book; }
    GroupPane* groupPane() const { return m_groups; }
    ContactPane* contactPane() const { return m_contacts; }

    // Discovers the groups, selects and loads the first one, then loads the settings.
    void startupLoading();

Q_SIGNALS:
    void importRequested();
    void settingsRequested();
    void mailingRequested();
    void aboutRequested();

public Q_SLOTS:
    void importClick();
    void settingsClick();
    void bulkClick();
    void AboutClick();

private:
    // The layout (mainwindowlayout.cpp).
    void buildLayout();
    void applyLook();
    QFrame* buildHeader(QWidget* parent);
    QSplitter* buildLists(QWidget* parent);
    QFrame* buildBottomBar(QWidget* parent);
    void addSearchButton(QWidget* strip);
    // The bar's parts placed for its width.
    void placeOnBottomBar(QWidget* bar);
    void centreOnScreen();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void wirePanes();
    void loadSettings();
    void addToStopList(const QStringList& phones);

    ContactBook& m_book;
    ProgramSettings& m_settings;
    GroupPane* m_groups = nullptr;
    ContactPane* m_contacts = nullptr;
};
