// lunopochta-guidepictures <folder>: the pictures of the user's guide (docs/guide/), taken
// from the program's own windows as a new user meets them in the quick start: the
// settings, a new group, the import of a spreadsheet, the ticked group, the mailing, its
// summary and its final message, and the stop-list. Every step goes through the main
// window's commands as a click would; the mailing sends to the gateway simulator.
// scripts/make-guide-pictures builds and runs it.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "contacts/gui/contactpane.h"
#include "contacts/gui/grouppane.h"
#include "mailing/gui/mailingdialog.h"
#include "tests/support/fakeui.h"
#include "tests/support/gatewaysimulator.h"
#include "tests/support/programfolder.h"
#include "widgets/uiseam.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

QString g_folder;
bool g_failed = false;

void fail(const QString& what)
{
    std::fprintf(stderr, "lunopochta-guidepictures: %s\n", qPrintable(what));
    g_failed = true;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void save(QWidget* w, const char* name)
{
    settle();
    const QString path = g_folder + QLatin1Char('/') + QLatin1String(name);
    // The smallest file PNG allows: the pictures live in the repository.
    if (!w->grab().toImage().convertToFormat(QImage::Format_RGB888).save(path, "PNG", 0))
        fail(QStringLiteral("can't write ") + path);
    else
        std::printf("%s\n", qPrintable(path));
}

// The control of a window found by what a screen reader names it.
template <typename T>
T* named(QWidget* window, const QString& name)
{
    for (T* w : window->findChildren<T*>()) {
        if (w->accessibleName() == name)
            return w;
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->text() == name)
            return w;
    }
    fail(QStringLiteral("no «%1» in %2").arg(name, window->objectName()));
    return nullptr;
}

void press(QWidget* window, const QString& name)
{
    if (auto* button = named<QAbstractButton>(window, name))
        button->click();
}

void type(QWidget* window, const QString& field, const QString& text)
{
    if (auto* edit = named<QLineEdit>(window, field))
        edit->setText(text);
}

// A box of the program as it shows it, for a picture; the files it names are shown where
// an installed program keeps them, not in this run's temporary folder.
void saveBox(const FakeUi::Message& m, const char* name, const QString& folder)
{
    QString text = m.text;
    text.replace(folder, QStringLiteral("/home/user/.local/share/lunopochta/"));
    UiBackend::Buttons buttons;
    buttons.buttons = m.buttons;
    buttons.defaultButton = m.defaultButton;
    buttons.texts = m.buttonTexts;
    const auto box = ui::makeMessageBox(m.parent, m.icon, m.caption, text, buttons);
    box->show();
    save(box.get(), name);
}

// The spreadsheet of the quick start, saved as CSV by an office suite.
QByteArray sampleSheet()
{
    return QStringLiteral(
               "Телефон;ФИО\r\n"
               "+7 900 123-45-67;Иванов Иван Иванович\r\n"
               "+7 900 765-43-21;Петрова Мария Сергеевна\r\n"
               "8 916 111-22-33;Сидоров Алексей Петрович\r\n"
               "+7 926 555-44-33;Кузнецова Анна Владимировна\r\n"
               "8 903 123-98-76;Смирнов Дмитрий Олегович\r\n")
        .toUtf8();
}

// The mailing window, the summary before the run, the final message: the mailing is sent.
void pictureTheMailing(FakeUi& fake, MainWindow* w, const QString& folder)
{
    bool over = false;
    fake.onMessage = [&](const FakeUi::Message& m) {
        if (m.buttonTexts.value(QMessageBox::Ok) == QStringLiteral("Начать"))
            saveBox(m, "summary.png", folder);
        else if (m.text.startsWith(QStringLiteral("Рассылка"))) {
            saveBox(m, "done.png", folder);
            over = true;
        }
    };
    fake.onDialog = [&](QDialog* d) {
        auto* form = qobject_cast<MailingDialog*>(d);
        if (!form)
            return 0;
        form->findChild<QLineEdit*>(QStringLiteral("from"))->setText(QStringLiteral("Магазин"));
        form->findChild<QPlainTextEdit*>(QStringLiteral("TEXT"))
            ->setPlainText(QStringLiteral("Скидка 20% на всё с 1 по 10 июня. Ждём вас!"));
        save(form, "mailing.png");
        form->startClick();
        const QDeadlineTimer deadline(60000);
        while (!over && !deadline.hasExpired())
            settle();
        if (!over)
            fail(QStringLiteral("the mailing did not end"));
        return 0;
    };
    w->bulkClick();
    fake.onMessage = {};
}

void takePictures(const QString& gatewayUrl)
{
    ProgramFolder folder;
    folder.makeBase();
    folder.write(QStringLiteral("StopList.txt"), "# Просили не писать\n+7 (916) 000-11-22\n89035550011\n");
    folder.write(QStringLiteral("Загрузки/Таблица клиентов.csv"), sampleSheet());
    FakeUi fake;
    ProgramWindows windows(folder.path());
    MainWindow* w = windows.main();
    w->resize(900, 520);
    w->show();
    settle();

    // «Настройки»: the gateway and the key. The picture shows a provider's address; the
    // simulator's is what is saved.
    fake.onDialog = [&](QDialog* d) {
        type(d, QStringLiteral("Адрес шлюза"), QStringLiteral("https://sms.example.ru"));
        type(d, QStringLiteral("Ключ для рассылки SMS"), QStringLiteral("demo"));
        save(d, "settings.png");
        type(d, QStringLiteral("Адрес шлюза"), gatewayUrl);
        press(d, QStringLiteral("Сохранить"));
        return d->result();
    };
    w->settingsClick();

    // A group.
    fake.onDialog = [&](QDialog* d) {
        if (auto* name = d->findChild<QLineEdit*>())
            name->setText(QStringLiteral("Клиенты"));
        save(d, "group.png");
        press(d, QStringLiteral("Добавить"));
        return d->result();
    };
    w->groupPane()->N5Click();
    const QList<QTreeWidgetItem*> groups =
        w->groupPane()->Groups->findItems(QStringLiteral("Клиенты"), Qt::MatchExactly);
    if (groups.isEmpty())
        return fail(QStringLiteral("the group was not added"));
    w->groupPane()->Groups->setCurrentItem(groups.constFirst());
    settle();

    // The spreadsheet, as a file dropped on the contact list opens the import.
    fake.onDialog = [&](QDialog* d) {
        save(d, "import.png");
        press(d, QStringLiteral("Импортировать"));
        return d->result();
    };
    Q_EMIT w->contactPane()->importFileRequested(folder.path() + QStringLiteral("Загрузки/Таблица клиентов.csv"));

    // The ticks: all but one.
    w->contactPane()->checkallClick();
    w->contactPane()->BaseCheck(2, false);
    save(w, "main.png");

    pictureTheMailing(fake, w, folder.path());
    save(w, "result.png");

    // The stop-list.
    fake.onDialog = [&](QDialog* d) {
        save(d, "stoplist.png");
        return 0;
    };
    w->contactPane()->Base->findChild<QAction*>(QStringLiteral("stopList"))->trigger();
    fake.onDialog = {};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lunopochta-guidepictures <folder>\n");
        return 2;
    }
    g_folder = QFile::decodeName(argv[1]);
    GatewaySimulator gateway({QStringLiteral("--key"), QStringLiteral("demo")});
    if (gateway.port() == 0) {
        fail(QStringLiteral("the gateway simulator did not start"));
        return 1;
    }
    takePictures(QStringLiteral("http://127.0.0.1:%1").arg(gateway.port()));
    return g_failed ? 1 : 0;
}
