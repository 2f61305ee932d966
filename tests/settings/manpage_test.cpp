// The manual pages, English and Russian, name every key of Settings.ini that the
// settings reader knows, and no other.
#include "settings/settingsfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class ManPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_areTheReadersKeys_data();
    void keys_areTheReadersKeys();
};

void ManPageTest::keys_areTheReadersKeys_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("English") << QStringLiteral("packaging/lunopochta.1");
    QTest::newRow("Russian") << QStringLiteral("packaging/lunopochta.ru.1");
}

void ManPageTest::keys_areTheReadersKeys()
{
    QFETCH(QString, page);
    QFile f(QStringLiteral(LUNOPOCHTA_SOURCE_DIR "/") + page);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // A key is set in bold with its equals sign: ".B Gateway=", ".BR Server= \", \" Port=".
    QSet<QString> named;
    const QRegularExpression bold(QStringLiteral("^\\.BR? (.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpression key(QStringLiteral("([A-Za-z]+)="));
    for (auto line = bold.globalMatch(text); line.hasNext();) {
        const QString macro = line.next().captured(1);
        for (auto it = key.globalMatch(macro); it.hasNext();)
            named.insert(it.next().captured(1));
    }
    QSet<QString> known;
    for (const QByteArray& k : settingsfile::knownKeys())
        known.insert(QString::fromLatin1(k));
    QCOMPARE(named, known);
    // The files beside the keys.
    for (const char* file :
         {"Base/", "Settings.ini", "StopList.txt", "Reports/", ".journal", "Deleted/", "settings.key", "--version"})
        QVERIFY2(text.contains(QString::fromLatin1(file).replace(QLatin1String("-"), QLatin1String("\\-"))), file);
}

QTEST_MAIN(ManPageTest)
#include "manpage_test.moc"
