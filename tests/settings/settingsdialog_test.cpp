/*
 * Drives the settings dialog, found as "TForm5", through the main window. FakeUi stands in for
 * modal dialogs and message boxes, and it records each message's icon, caption, text and parent.
 * Each test builds a fresh ProgramFolder and ProgramWindows, then checks three things: the layout,
 * how port and gateway are checked on save, and the bytes written to Settings.ini. It also checks
 * what ProgramSettings holds in memory afterwards and after load() rereads the file. runShown
 * opens the dialog with settingsClick and runs a body while the dialog is shown. Tests compare the
 * file byte for byte to prove that a refused or failed save writes nothing.
 */
#include "settings/gui/settingsdialog.h"
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "base/fileerrortext.h"
#include "settings/programsettings.h"
#include "settings/secrets.h"
#include "tests/support/fakeui.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/programdialogs.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The port is in "$" hex: $1F90 is read as 8080, as startupLoadsTheFile expects. Password and Key
// are plain and taken as they stand. The exact bytes, CR LF endings and trailing blank line
// included, let tests prove the file was left untouched.
const QByteArray kStored = QByteArrayLiteral(
    "[Settings]\r\nServer=10.1.1.1\r\nPort=$1F90\r\nLogin=proxyuser\r\nPassword=plainpw\r\nKey=plainkey\r\n\r\n");

// Opens the dialog through the main window's command and runs body while it is shown;
// true when the dialog is still open afterwards.
bool runShown(FakeUi& fake, MainWindow* w, const std::function<void(SettingsDialog*)>& body)
{
    // The result is true when the body left the dialog open, for instance after a refused save,
    // and false once Save or the close box closed it.
    return whileShown(
        fake, [w] { w->settingsClick(); }, [&] { body(dialogOf<SettingsDialog>(w, "TForm5")); });
}

// Fills the five proxy and key fields in the order fieldTexts reads them; the gateway field is
// left alone.
void type(SettingsDialog* f, const QString& server, const QString& port, const QString& login, const QString& password,
          const QString& key)
{
    f->server->setText(server);
    f->port->setText(port);
    f->login->setText(login);
    f->password->setText(password);
    f->key->setText(key);
}

QStringList fieldTexts(const SettingsDialog* f)
{
    return {f->server->text(), f->port->text(), f->login->text(), f->password->text(), f->key->text()};
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so any stray file written beside Settings.ini
    // would show up in the comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // HOME points at a temporary directory and QStandardPaths runs in test mode, so per-user
        // paths resolve away from the real home. The secrets key file later removed and rewritten
        // belongs there.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }

    void layout()
    {
        ProgramFolder folder;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        SettingsDialog* f = dialogOf<SettingsDialog>(windows.main(), "TForm5");
        QCOMPARE(f->windowTitle(), QStringLiteral("Настройки программы"));
        // The fixed size is 343 × 314. The 49-pixel header sits above the fields, so each field's
        // y below is 49 plus its offset.
        QCOMPARE(f->size(), QSize(343, 314));
        auto* header = f->findChild<QFrame*>(QStringLiteral("header"));
        QVERIFY(header);
        QCOMPARE(header->geometry(), QRect(0, 0, 343, 49));
        QStringList labels;
        for (const QLabel* l : f->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                labels.append(l->text());
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("Настройте параметры"), QStringLiteral("Настройка прокси сервера"),
                              QStringLiteral("Сервер"), QStringLiteral("Порт"), QStringLiteral("Авторизация на прокси"),
                              QStringLiteral("Логин"), QStringLiteral("Пароль"),
                              QStringLiteral("Ваш индивидуальный ключ для рассылки SMS"), QStringLiteral("Шлюз")}));

        // Fields and tops pair by index. Indexes 3 and 4 are password and key, the only ones shown
        // in Password echo mode.
        const QList<QLineEdit*> fields{f->server, f->port, f->login, f->password, f->key, f->gateway};
        const QList<int> tops{32, 56, 112, 136, 184, 212};
        for (int i = 0; i < fields.size(); ++i) {
            QCOMPARE(fields[i]->mapTo(f, QPoint(0, 0)), QPoint(56, 49 + tops[i]));
            QCOMPARE(fields[i]->width(), 281);
            QCOMPARE(fields[i]->echoMode(), i == 3 || i == 4 ? QLineEdit::Password : QLineEdit::Normal);
            // 32767 is QLineEdit's default maxLength, so no field sets a limit of its own.
            QCOMPARE(fields[i]->maxLength(), 32767);  // no limit of its own
            // No filter of its own: any text of one line is taken whole.
            const QString any = QStringLiteral(" a:b/\u00FC \u4E2D $%;=[x] ");
            fields[i]->setText(any);
            QCOMPARE(fields[i]->text(), any);
            fields[i]->clear();
        }
        QCOMPARE(f->Save->text(), QStringLiteral("Сохранить"));
        QVERIFY(f->Save->font().bold());
        // Save sits at x 257 and y 49 + 236 = 285, with a size of 81 × 25.
        QCOMPARE(QRect(f->Save->mapTo(f, QPoint(0, 0)), f->Save->size()), QRect(257, 49 + 236, 81, 25));

        // Tab order: server, port, login, password, key, gateway.
        QWidget* w = f->server;
        // Walking the focus chain skips widgets with NoFocus, such as labels and the header frame,
        // so each next focusable widget must be the next field.
        for (int i = 1; i < fields.size(); ++i) {
            do
                w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus);
            QCOMPARE(w, fields[i]);
        }
    }

    // The gateway is shown and saved with the key; an address the mailing can't use is
    // refused with a message naming it, and nothing is written.
    void gatewayField_savedWithTheKeyOrRefused()
    {
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nKey=demo\r\nGateway=http://gw.example.com\r\n");
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        SettingsDialog* f = dialogOf<SettingsDialog>(windows.main(), "TForm5");
        // The placeholder is the default gateway address given to the build.
        QCOMPARE(f->gateway->placeholderText(), QStringLiteral(LUNOPOCHTA_GATEWAY_URL));
        QCOMPARE(f->gateway->accessibleName(), QStringLiteral("Адрес шлюза"));
        QString shown;
        // onDialog runs while the dialog is shown modally. It records the gateway text loaded from
        // the file, then types an address with a path and saves.
        fake.onDialog = [&](QDialog*) {
            shown = f->gateway->text();
            f->gateway->setText(QStringLiteral("http://gw.example.com/send"));
            f->SaveClick();
            return 0;
        };
        f->openSettings();
        QCOMPARE(shown, QStringLiteral("http://gw.example.com"));
        // The "/send" address is refused with a single message quoting it, and the file keeps its
        // earlier bytes.
        QCOMPARE(fake.messages.size(), 1);
        QVERIFY2(fake.lastText().contains(QStringLiteral("\"http://gw.example.com/send\" не подходит")),
                 qPrintable(fake.lastText()));
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")),
                 QByteArray("[Settings]\r\nKey=demo\r\nGateway=http://gw.example.com\r\n"));

        fake.onDialog = [&](QDialog*) {
            // Blanks around the address are trimmed before writing. KeyGateway is stored protected
            // ("enc1:") next to the key, and it holds the same gateway.
            f->gateway->setText(QStringLiteral(" https://sms.example.ru "));
            f->SaveClick();
            return 0;
        };
        f->openSettings();
        const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        QVERIFY2(file.contains("\r\nGateway=https://sms.example.ru\r\n") && file.contains("\r\nKeyGateway=enc1:"),
                 file.constData());
        QCOMPARE(windows.settings().gateway(), QStringLiteral("https://sms.example.ru"));
        // The saved gateway takes effect in memory at once, and load() from the file gives the
        // same value.
        QCOMPARE(windows.settings().keyGateway(), std::optional<QString>(QStringLiteral("https://sms.example.ru")));
        windows.settings().load();
        QCOMPARE(windows.settings().keyGateway(), std::optional<QString>(QStringLiteral("https://sms.example.ru")));
    }

    void invalidPort_refusedNothingWritten_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("refused");
        // Port rules as shown by the rows: decimal 1 to 65535, or "$" hex as the file's Port is
        // read. Zero, signs, letters and a Cyrillic «З» in place of a 3 are refused. An empty port
        // is allowed only when the server is empty too, while letters are refused even without a
        // server.
        QTest::newRow("letters") << "proxy.example"
                                 << "80a" << true;
        QTest::newRow("zero") << "proxy.example"
                              << "0" << true;
        QTest::newRow("above 65535") << "proxy.example"
                                     << "65536" << true;
        QTest::newRow("negative") << "proxy.example"
                                  << "-1" << true;
        QTest::newRow("empty with a server") << "proxy.example"
                                             << "" << true;
        QTest::newRow("Cyrillic digits look-alike") << "proxy.example"
                                                    << "З128" << true;
        QTest::newRow("letters without a server") << ""
                                                  << "x" << true;
        QTest::newRow("decimal") << "proxy.example"
                                 << "3128" << false;
        QTest::newRow("highest") << "proxy.example"
                                 << "65535" << false;
        QTest::newRow("hex as Port is read") << "proxy.example"
                                             << "$C38" << false;
        QTest::newRow("no proxy at all") << ""
                                         << "" << false;
    }
    void invalidPort_refusedNothingWritten()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(bool, refused);
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), kStored);
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        // The proxy in memory is kept so that a refused save can be shown to leave it unchanged.
        const ProxySettings before = windows.settings().proxy();
        const bool open = runShown(fake, windows.main(), [&](SettingsDialog* f) {
            f->server->setText(server);
            f->port->setText(port);
            f->SaveClick();
            if (refused)
                QCOMPARE(f->focusWidget(), f->port);
        });
        // The dialog stays open exactly when the port is refused.
        QCOMPARE(open, refused);
        if (!refused) {
            QVERIFY(fake.messages.isEmpty());
            return;
        }
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].icon, QMessageBox::Warning);
        // The warning names the allowed range, the file keeps kStored's bytes, and the proxy in
        // memory is unchanged.
        QVERIFY2(fake.messages[0].text.contains(QStringLiteral("от 1 до 65535")), qPrintable(fake.messages[0].text));
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), kStored);
        QCOMPARE(windows.settings().proxy(), before);
    }

    void startupLoadsTheFile()
    {
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), kStored);
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        // Plain, unprotected values in the file are taken as they stand.
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("plainkey"));
        QCOMPARE(
            windows.settings().proxy(),
            (ProxySettings{QStringLiteral("10.1.1.1"), 8080, QStringLiteral("proxyuser"), QStringLiteral("plainpw")}));
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), kStored);  // loading writes nothing
    }

    void firstStartThenSave()
    {
        ProgramFolder folder;
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();
        // With no file, start-up leaves an empty key and a default ProxySettings.
        QCOMPARE(windows.settings().gatewayKey(), QString());
        QCOMPARE(windows.settings().proxy(), ProxySettings{});

        QStringList shown;
        const bool open = runShown(fake, w, [&](SettingsDialog* f) {
            shown = fieldTexts(f);
            type(f, QStringLiteral("proxy.example"), QStringLiteral("0x1F90"), QStringLiteral("ivan"),
                 QStringLiteral("секрет"), QStringLiteral("KEY-123 "));
            f->SaveClick();
        });
        // A first opening with no file shows all five fields empty.
        QCOMPARE(shown, QStringList(5, QString()));
        QVERIFY(!open);
        QVERIFY(fake.messages.isEmpty());

        const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        QVERIFY2(file.startsWith("[Settings]\r\nServer=proxy.example\r\nPort=0x1F90\r\nLogin=ivan\r\nPassword=enc1:"),
                 file.constData());
        QVERIFY(file.contains("\r\nKey=enc1:"));
        QVERIFY(!file.contains("KEY-123") && !file.contains(QStringLiteral("секрет").toUtf8()));

        // Settings take effect when saved: the key and the proxy at once, as a loading of
        // the file gives them.
        const auto saved = [&] { return std::pair(windows.settings().gatewayKey(), windows.settings().proxy()); };
        const auto expected = std::pair(
            QStringLiteral("KEY-123"),
            ProxySettings{QStringLiteral("proxy.example"), 8080, QStringLiteral("ivan"), QStringLiteral("секрет")});
        // The values in memory right after saving must equal what load() then reads from the file.
        QCOMPARE(saved(), expected);
        windows.settings().load();
        QCOMPARE(saved(), expected);

        // Saving an empty key empties the gateway key at once.
        runShown(fake, w, [](SettingsDialog* f) {
            f->key->clear();
            f->SaveClick();
        });
        QCOMPARE(windows.settings().gatewayKey(), QString());
        // An empty key is written as "Key=" with nothing after it, not left out.
        QVERIFY(folder.read(QStringLiteral("Settings.ini")).contains("\r\nKey=\r\n"));
    }

    void openingFillsAfreshAndTheCloseBoxWritesNothing()
    {
        ProgramFolder folder;
        // The section and keys are lower case, yet they are still read: the server shows
        // "from.file". The Key line is present but empty.
        const QByteArray partial = QByteArrayLiteral("[settings]\r\nserver=from.file\r\nkey=\r\n");
        folder.write(QStringLiteral("Settings.ini"), partial);
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();
        // The key in memory differs from the file, so the test can show that closing with the
        // close box neither saves nor reloads it.
        windows.settings().setGatewayKey(QStringLiteral("in memory"));

        // Typed, then closed with the close box.
        const bool open = runShown(fake, w, [](SettingsDialog* f) {
            type(f, QStringLiteral("s"), QStringLiteral("p"), QStringLiteral("l"), QStringLiteral("pw"),
                 QStringLiteral("k"));
            f->reject();
        });
        QVERIFY(!open);
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), partial);
        // No temporary or other file is left beside Settings.ini.
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("Settings.ini")});
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("in memory"));
        // After the close box, the hidden dialog still holds the typed texts.
        QCOMPARE(fieldTexts(dialogOf<SettingsDialog>(w, "TForm5")),
                 (QStringList{QStringLiteral("s"), QStringLiteral("p"), QStringLiteral("l"), QStringLiteral("pw"),
                              QStringLiteral("k")}));

        // The next opening reads the file again: its keys replace the texts (Key= empties
        // the field), the others keep what was typed.
        QStringList shown;
        runShown(fake, w, [&](SettingsDialog* f) { shown = fieldTexts(f); });
        // Server comes from the file, and the file's empty Key line empties the key field. Port,
        // login and password are not in the file, so they keep what was typed.
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("from.file"), QStringLiteral("p"), QStringLiteral("l"),
                              QStringLiteral("pw"), QString()}));
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), partial);
    }

    // Password and Key that this user's key can't open show empty; a save of the other
    // fields keeps them as stored, and the dialog says they must be typed again.
    void unreadableSecrets_keptAtSaveAndNamed()
    {
        ProgramFolder folder;
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();
        // This first save also creates the user's secrets key file, which is read back and later
        // removed.
        runShown(fake, w, [](SettingsDialog* f) {
            type(f, QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("l"), QStringLiteral("old-password"),
                 QStringLiteral("old-gateway-key"));
            f->SaveClick();
        });
        QVERIFY(fake.messages.isEmpty());
        QLabel* note = dialogOf<SettingsDialog>(w, "TForm5")->findChild<QLabel*>(QStringLiteral("unreadSecrets"));
        QVERIFY(note);
        QVERIFY(note->isHidden());
        QFile keyFile(secrets::keyFilePath());
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray goodKey = keyFile.readAll();
        keyFile.close();
        // Without the key file, the stored "enc1:" password and key can no longer be opened.
        QVERIFY(QFile::remove(secrets::keyFilePath()));  // as for another user or another home

        QStringList shown;
        QString noteText;
        bool noteShown = false;
        bool noteFits = false;
        runShown(fake, w, [&](SettingsDialog* f) {
            shown = fieldTexts(f);
            noteShown = !note->isHidden();
            noteText = note->text();
            const int needed = note->heightForWidth(note->width());
            // The note must report a height for its width, fit within its own height, and end left
            // of Save so that the two don't overlap.
            noteFits = needed > 0 && needed <= note->height() && note->geometry().right() < f->Save->geometry().left();
            f->server->setText(QStringLiteral("new.host"));
            f->SaveClick();
        });
        // The unreadable password and key show empty, while the plain fields show as stored.
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("h"), QStringLiteral("1"), QStringLiteral("l"), QString(), QString()}));
        QVERIFY(noteShown);
        QVERIFY(noteFits);
        QCOMPARE(noteText, QStringLiteral("Сохранённые пароль и ключ не удалось прочитать: введите их заново."));
        // Saving the other fields raises no message, and the stored secrets are kept.
        QVERIFY(fake.messages.isEmpty());

        // The user's key back: the stored values are still there.
        QVERIFY(keyFile.open(QIODevice::WriteOnly));
        keyFile.write(goodKey);
        keyFile.close();
        // The restored key file is made readable and writable by its owner only.
        QVERIFY(keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        windows.settings().load();
        // The server change to new.host was saved, while the password and key not retyped kept
        // their stored values.
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("old-gateway-key"));
        QCOMPARE(windows.settings().proxy(),
                 (ProxySettings{QStringLiteral("new.host"), 1, QStringLiteral("l"), QStringLiteral("old-password")}));

        // A typed value replaces the stored one; the note goes once nothing is unreadable.
        QVERIFY(QFile::remove(secrets::keyFilePath()));
        runShown(fake, w, [&](SettingsDialog* f) {
            f->key->setText(QStringLiteral("new-gateway-key"));
            f->SaveClick();
        });
        // The typed key replaces the unreadable stored one at once.
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("new-gateway-key"));
        runShown(fake, w, [&](SettingsDialog* f) {
            shown = fieldTexts(f);
            noteShown = !note->isHidden();
            noteText = note->text();
        });
        QCOMPARE(shown.mid(3), (QStringList{QString(), QStringLiteral("new-gateway-key")}));
        QVERIFY(noteShown);
        // Only the password is left unreadable, so the note uses its singular wording.
        QCOMPARE(noteText, QStringLiteral("Сохранённый пароль не удалось прочитать: введите его заново."));
        runShown(fake, w, [&](SettingsDialog* f) {
            f->password->setText(QStringLiteral("new-password"));
            f->SaveClick();
        });
        runShown(fake, w, [&](SettingsDialog*) { noteShown = !note->isHidden(); });
        // With both secrets retyped, nothing is unreadable: the note is hidden and its text is
        // cleared.
        QVERIFY(!noteShown);
        QVERIFY(note->text().isEmpty());
        QVERIFY(fake.messages.isEmpty());
    }

    void unreadableFileOnOpening()
    {
        ProgramFolder folder;
        // A directory named Settings.ini makes the file impossible to read.
        QVERIFY(QDir().mkpath(folder.path() + QStringLiteral("Settings.ini")));
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();
        QVERIFY(fake.messages.isEmpty());  // the start-up loading says nothing

        w->settingsClick();
        // The read fails before the dialog is shown, so FakeUi records no dialog, only the
        // Critical message.
        QVERIFY(fake.dialogs.isEmpty());
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
        QVERIFY(fake.messages[0].text.startsWith(QStringLiteral("Не удаётся открыть файл \"%1\".")
                                                     .arg(QDir::toNativeSeparators(windows.settings().path()))));
        // The dialog never showed: the box is centred on the main window, not on it.
        QCOMPARE(fake.messages[0].parent, static_cast<QWidget*>(w));
    }

    void unreadableFileOnSaving()
    {
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), kStored);
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();

        const bool open = runShown(fake, w, [&](SettingsDialog* f) {
            // The file is swapped for a directory while the dialog is shown, so the save can't
            // read it.
            QVERIFY(QFile::remove(windows.settings().path()));
            QVERIFY(QDir().mkpath(windows.settings().path()));
            f->key->setText(QStringLiteral("new key"));
            f->SaveClick();
        });
        QVERIFY(open);
        // The failed save keeps the old key in memory and leaves the dialog open.
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("plainkey"));
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
        QVERIFY(fake.messages[0].text.startsWith(QStringLiteral("Не удаётся открыть файл")));
        QVERIFY(fake.messages[0].parentShown);  // centred on the shown dialog
        QVERIFY(QFileInfo(windows.settings().path()).isDir());
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("Settings.ini")});
        // Nothing is written into the directory or beside it.
        QVERIFY(entries(windows.settings().path()).isEmpty());
    }

    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("disk refuses the bytes") << false;
        QTest::newRow("program folder gone") << true;
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(bool, folderGone);
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), kStored);
        // The key file is made first, so the only failure left is writing Settings.ini itself.
        QVERIFY(!secrets::protect(QStringLiteral("x")).isEmpty());  // the key file exists already
        FakeUi fake;
        ProgramWindows windows(folder.path(), {ProgramWindows::Dialog::Settings});
        MainWindow* w = windows.main();

        const bool open = runShown(fake, w, [&](SettingsDialog* f) {
            type(f, QStringLiteral("new.host"), QStringLiteral("1"), QStringLiteral("new"), QStringLiteral("newpw"),
                 QStringLiteral("new key"));
            if (folderGone) {
                // The whole program folder is removed, so the file can't be created at all.
                QVERIFY(QDir(folder.path()).removeRecursively());
                f->SaveClick();
            } else {
                // With this limit of 16 in scope, the write of Settings.ini is refused, as the row
                // name says.
                FileSizeLimit limit(16);
                f->SaveClick();
            }
        });
        QVERIFY(open);
        // After the failed write, the typed key still takes effect in memory, while the proxy
        // keeps the stored host.
        QCOMPARE(windows.settings().gatewayKey(), QStringLiteral("new key"));
        QCOMPARE(windows.settings().proxy().host, QStringLiteral("10.1.1.1"));
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(fake.messages[0].caption, QStringLiteral("Лунопочта"));
        QVERIFY(fake.messages[0].parentShown);  // centred on the shown dialog
        const QString text = fake.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Не удаётся создать файл \"%1\". ")
                                     .arg(QDir::toNativeSeparators(windows.settings().path()))),
                 qPrintable(text));
        // The error text names the file but carries neither typed secret.
        QVERIFY(!text.contains(QStringLiteral("newpw")) && !text.contains(QStringLiteral("new key")));
        if (!folderGone) {
            // When the folder still exists, the original bytes stay and no other file is left
            // behind.
            QCOMPARE(folder.read(QStringLiteral("Settings.ini")), kStored);
            QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("Settings.ini")});
        }
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "settingsdialog_test.moc"
