// What README says of the program that the program itself can confirm: the table of the
// main window's keys against its menus and buttons, and the keys of Settings.ini against
// those the settings reader knows.
#include "app/gui/mainwindow.h"
#include "app/gui/programwindows.h"
#include "settings/settingsfile.h"
#include "tests/support/programfolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

QString readme()
{
    QFile f(QStringLiteral(LUNOPOCHTA_SOURCE_DIR "/README.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The lines of README from the one that starts with `first` up to (not with) the first
// that starts with `next` after it.
QString part(const QString& text, const QString& first, const QString& next)
{
    const qsizetype from = text.indexOf(QLatin1Char('\n') + first);
    if (from < 0)
        return {};
    const qsizetype to = text.indexOf(QLatin1Char('\n') + next, from + 1 + first.size());
    return text.mid(from + 1, to < 0 ? -1 : to - from - 1);
}

struct Row {
    QString line;
    QStringList names;
    QList<QKeySequence> keys;
};

// The rows of the key table: the «names» of the left cell, the keys of the right one.
QList<Row> keyTable()
{
    const QString section =
        part(readme(), QStringLiteral("## Finding your way in the main window"), QStringLiteral("#"));
    QList<Row> rows;
    bool inTable = false;
    const QRegularExpression quoted(QStringLiteral("«([^«»]+)»"));
    for (const QString& line : section.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("| command | key |"))) {
            inTable = true;
            continue;
        }
        if (!inTable || line.startsWith(QLatin1String("|---")))
            continue;
        if (!line.startsWith(QLatin1Char('|')))
            break;
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 4)
            continue;
        Row row{line, {}, {}};
        for (auto it = quoted.globalMatch(cells[1]); it.hasNext();)
            row.names.append(it.next().captured(1));
        for (const QString& key : cells[2].trimmed().split(QStringLiteral(", ")))
            row.keys.append(QKeySequence::fromString(key.trimmed(), QKeySequence::PortableText));
        rows.append(row);
    }
    return rows;
}

// The main window's keys: each command's name (a menu item's text, a button's name) with
// the key its menu item or its tooltip names.
QMultiHash<QString, QKeySequence> programKeys(MainWindow* main)
{
    QMultiHash<QString, QKeySequence> keys;
    for (const QAction* action : main->findChildren<QAction*>()) {
        auto* owner = qobject_cast<QWidget*>(action->parent());
        if (owner && owner->window() == main && !action->shortcut().isEmpty())
            keys.insert(action->text(), action->shortcut());
    }
    const QRegularExpression inBrackets(QStringLiteral("\\(([^()]+)\\)$"));
    for (const QAbstractButton* button : main->findChildren<QAbstractButton*>()) {
        const QRegularExpressionMatch m = inBrackets.match(button->toolTip());
        if (button->window() == main && m.hasMatch())
            keys.insert(button->accessibleName(), QKeySequence::fromString(m.captured(1), QKeySequence::NativeText));
    }
    return keys;
}

}  // namespace

class ReadmeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyTable_isTheMenusKeys();
    void settingsKeys_areTheReadersKeys();
};

void ReadmeTest::keyTable_isTheMenusKeys()
{
    ProgramFolder folder;
    ProgramWindows windows(folder.path(), {});
    const QMultiHash<QString, QKeySequence> keys = programKeys(windows.main());
    const QList<Row> rows = keyTable();
    QVERIFY(rows.size() >= 5);

    QSet<QKeySequence> listed;
    for (const Row& row : rows) {
        QVERIFY2(!row.names.isEmpty(), qPrintable(row.line));
        // «Добавить», «Изменить», «Удалить» | Insert, F2, Delete: one key a name.
        QVERIFY2(row.keys.size() == 1 || row.keys.size() == row.names.size(), qPrintable(row.line));
        for (int i = 0; i < row.names.size(); ++i) {
            const QKeySequence key = row.keys.value(row.keys.size() == 1 ? 0 : i);
            QVERIFY2(!key.isEmpty(), qPrintable(row.line));
            QVERIFY2(keys.values(row.names[i]).contains(key),
                     qPrintable(QStringLiteral("%1: «%2» has no key %3").arg(row.line, row.names[i], key.toString())));
            listed.insert(key);
        }
    }
    // And no command's key of the window (a menu item's or a window-wide one) is missing
    // from the table.
    for (const QAction* action : windows.main()->findChildren<QAction*>()) {
        auto* owner = qobject_cast<QWidget*>(action->parent());
        if (owner && owner->window() == windows.main() && !action->shortcut().isEmpty())
            QVERIFY2(listed.contains(action->shortcut()),
                     qPrintable(QStringLiteral("«%1» (%2) is not in README's table")
                                    .arg(action->text(), action->shortcut().toString())));
    }
}

void ReadmeTest::settingsKeys_areTheReadersKeys()
{
    const QString item = part(readme(), QStringLiteral("- `Settings.ini`:"), QStringLiteral("- `"));
    QVERIFY(!item.isEmpty());
    QSet<QString> listed;
    const QRegularExpression key(QStringLiteral("`([A-Za-z]+)`"));
    for (auto it = key.globalMatch(item); it.hasNext();)
        listed.insert(it.next().captured(1));
    QSet<QString> known;
    for (const QByteArray& k : settingsfile::knownKeys())
        known.insert(QString::fromLatin1(k));
    QCOMPARE(listed, known);
}

QTEST_MAIN(ReadmeTest)
#include "readme_test.moc"
