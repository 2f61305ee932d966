/*
 * Runs the settingsfile and secrets functions against real files: a throwaway ProgramFolder per
 * test and a temporary HOME that holds the key file. Most tests write Settings.ini through save or
 * by hand, then read it back through load or readTexts and compare values, raw bytes, file modes
 * or owners. Sealed secrets are also checked without the program's own decoding: openWith opens an
 * "enc1:" value with libsodium's secretbox and the raw key file bytes. initTestCase must run first
 * so that keyFilePath resolves under the temporary home. init then deletes the key folder before
 * every test, so each test starts with no key.
 */
#include "settings/settingsfile.h"
#include "base/codepage.h"
#include "base/fileerror.h"
#include "settings/secrets.h"
#include "tests/support/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <utility>

#include <sys/stat.h>

namespace {

// Shared secrets that texts() uses by default. The password mixes Cyrillic and Latin letters with
// an inner blank, so non-ASCII text and blanks inside a secret are exercised.
const QString kPassword = QStringLiteral("пароль-Proxy 7");
const QString kKey = QStringLiteral("Gw-Key-0042");

// The file name is appended to folder.path() as it is, with no separator added in between.
QString settingsPath(const ProgramFolder& folder) { return folder.path() + QStringLiteral("Settings.ini"); }

// The folder that holds the key file. init removes it recursively, so no key survives from one
// test into the next.
QString keyFolder() { return QFileInfo(secrets::keyFilePath()).absolutePath(); }

// Returns an empty array when the file can't be opened, so a missing file reads the same as an
// empty one. Tests compare these bytes before and after a call to show that a file was not
// touched.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a file of mode 0600, as the key file is made.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    // The parent folders are made first, because init may already have removed the key folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failing QVERIFY in a void helper returns from the helper only; the failure is still
    // recorded against the running test.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Permissions are set after the bytes are written, so by the time the caller goes on the file
    // is owner read and write only (0600).
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

mode_t modeOf(const QString& path)
{
    // The struct is zeroed first, so a failed lstat gives mode 0 and owner 0 rather than stray
    // values. The return value is not checked.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file type bits. A sticky shared folder therefore compares as 01777.
    return st.st_mode & 07777;
}

// Reports the owner of the path itself; like modeOf, it uses lstat and does not follow a symbolic
// link.
uid_t ownerOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_uid;
}

// Tests run as root too: a file of another user is one given away to nobody.
constexpr uid_t kNobody = 65534;

// Returns true on success so that callers can wrap it in QVERIFY. Unlike the lstat helpers, chmod
// follows a link to its target.
bool setMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }
bool setOwner(const QString& path, uid_t owner)
{
    // lchown changes the link itself rather than its target, and gid_t(-1) leaves the group as it
    // is.
    return ::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)) == 0;
}

// The secret's bytes in every form a careless writer might use.
bool holdsInClear(const QByteArray& file, const QString& secret)
{
    // Three encodings are searched for as plain substrings: UTF-8, the program's code page, and
    // Base64 of the UTF-8 bytes. A hit on any one of them counts as stored in clear.
    return file.contains(secret.toUtf8()) || file.contains(codepage::fromUnicode(secret))
        || file.contains(secret.toUtf8().toBase64());
}

// Opens a stored value with the given key bytes, without the program's own code: the
// plain UTF-8 bytes, or "(does not open)".
QByteArray openWith(const QByteArray& key, const QByteArray& stored)
{
    // The first five bytes are the "enc1:" prefix; the rest is decoded from Base64. The expected
    // layout is the nonce first, then the secretbox tag and ciphertext.
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(5));
    // A key of the wrong length, or a blob shorter than nonce plus tag, cannot hold a sealed
    // value, so it is reported before libsodium is called.
    if (key.size() != crypto_secretbox_KEYBYTES
        || sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QByteArrayLiteral("(does not open)");
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // boxSize counts the tag plus the ciphertext. For a 45-byte blob, 45 - 24 = 21 bytes go to
    // crypto_secretbox_open_easy, and 21 - 16 = 5 plaintext bytes come out.
    const qsizetype boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(boxSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // open_easy returns nonzero when the tag does not verify, as with a wrong key or one changed
    // bit. The partly filled plain buffer is then discarded.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                   quint64(boxSize), in, reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return QByteArrayLiteral("(does not open)");
    return plain;
}

// Builds the Texts for a save: a fixed server, port and login, with password and key open to
// override. The braces fill the first five members in order, and later members such as gateway
// keep their defaults.
settingsfile::Texts texts(const QString& password = kPassword, const QString& key = kKey)
{
    return {QStringLiteral("proxy.local"), QStringLiteral("3128"), QStringLiteral("user"), password, key};
}

// Passes save what open read from the current file together with the new texts, which is how other
// sections and unknown keys can survive a save. If the file can't be read, open throws FileError
// and save is never reached.
void save(const QString& path, const settingsfile::Texts& t) { settingsfile::save(path, settingsfile::open(path), t); }

}  // namespace

// Each private slot is a Qt Test case; a slot with a _data twin runs once per row. m_home lives
// for the whole run and is the HOME that every key path resolves under.
class SettingsFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The key file goes under this temporary home, never into the real one.
        QVERIFY(m_home.isValid());
        // HOME is set before anything asks for keyFilePath; the check below confirms the path now
        // falls under the temporary folder.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // Qt's test mode sends QStandardPaths locations to test-specific folders, so the real
        // user's folders are left alone.
        QStandardPaths::setTestModeEnabled(true);
        // This guards every later test: if the path fell outside m_home, those tests would delete
        // and replace a real key.
        QVERIFY(secrets::keyFilePath().startsWith(m_home.path() + QLatin1Char('/')));
    }

    // Runs before every test slot. Because the key folder is gone, the first save that seals
    // something has to make a new key.
    void init() { QDir(keyFolder()).removeRecursively(); }

    void missingFileChangesNothing()
    {
        ProgramFolder folder;
        QString key = QStringLiteral("kept");
        ProxySettings proxy{QStringLiteral("h"), 1, QStringLiteral("u"), QStringLiteral("p")};
        const ProxySettings before = proxy;
        // On a missing file, load leaves key and proxy exactly as they were passed in.
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QStringLiteral("kept"));
        QCOMPARE(proxy, before);

        const auto stored = settingsfile::readTexts(settingsPath(folder));
        // readTexts reports every field of a missing file as nullopt, not as an empty string.
        QVERIFY(!stored.server && !stored.port && !stored.login && !stored.password && !stored.key);
        // Neither reading call creates the file.
        QVERIFY(!folder.exists(QStringLiteral("Settings.ini")));
    }

    void missingKeysKeepValuesAndEmptyValuesEmpty()
    {
        ProgramFolder folder;
        // Key and Login are present but empty, while Server, Port and Password are absent.
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nKey=\r\nLogin=\r\n");
        QString key = QStringLiteral("old key");
        ProxySettings proxy{QStringLiteral("h"), 8080, QStringLiteral("u"), QStringLiteral("p")};
        // A present but empty value overwrites the one in memory, and an absent one leaves it
        // alone. Here key and user become empty, while host, port and password keep what they had.
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QString());  // Key= empties, it doesn't keep the value in memory
        QCOMPARE(proxy.user, QString());
        QCOMPARE(proxy.host, QStringLiteral("h"));
        QCOMPARE(proxy.port, 8080);
        QCOMPARE(proxy.password, QStringLiteral("p"));

        const auto stored = settingsfile::readTexts(settingsPath(folder));
        // readTexts keeps the two cases apart: a present but empty value is an engaged optional
        // holding an empty string, and an absent one is nullopt.
        QCOMPARE(stored.key, std::optional<QString>(QString()));
        QVERIFY(!stored.server && !stored.port && !stored.password);
    }

    void unreadableFileThrows()
    {
        ProgramFolder folder;
        // A folder at the file's path makes reading fail, so all three entry points must throw
        // FileError.
        QVERIFY(QDir().mkpath(settingsPath(folder)));  // a folder where the file should be
        QString key = QStringLiteral("kept");
        ProxySettings proxy;
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::load(settingsPath(folder), key, proxy));
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::readTexts(settingsPath(folder)));
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::open(settingsPath(folder)));
        // Each throw comes before key is assigned.
        QCOMPARE(key, QStringLiteral("kept"));
    }

    // A file past the bound is one that can't be read, whatever it holds; up to it, it
    // is read as always.
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("read");
        // The two rows sit exactly at kMaxBytes and one byte past it, so a bound that is off by
        // one in either direction fails a row.
        QTest::newRow("at the bound") << settingsfile::kMaxBytes << true;
        QTest::newRow("one byte more") << settingsfile::kMaxBytes + 1 << false;
    }

    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, read);
        ProgramFolder folder;
        QByteArray bytes = "[Settings]\r\nKey=big\r\n";
        // Pads with 'x' between the Key line and a closing CRLF until the file is exactly size
        // bytes; the 2 subtracted is that CRLF. The padding is one long line with no '=', and in
        // the read row it must not stop Key from loading.
        bytes += QByteArray(size - bytes.size() - 2, 'x') + "\r\n";
        QCOMPARE(bytes.size(), size);
        folder.write(QStringLiteral("Settings.ini"), bytes);
        QString key = QStringLiteral("kept");
        ProxySettings proxy;
        if (read) {
            settingsfile::load(settingsPath(folder), key, proxy);
            QCOMPARE(key, QStringLiteral("big"));
            QCOMPARE(settingsfile::readTexts(settingsPath(folder)).key, std::optional<QString>(QStringLiteral("big")));
            return;
        }
        // Past the bound every entry point throws, whatever the file holds, and key stays as it
        // was.
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::load(settingsPath(folder), key, proxy));
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::readTexts(settingsPath(folder)));
        QVERIFY_THROWS_EXCEPTION(FileError, settingsfile::open(settingsPath(folder)));
        QCOMPARE(key, QStringLiteral("kept"));
        // readTexts is called once more so the caught FileError's reason text can be inspected.
        try {
            settingsfile::readTexts(settingsPath(folder));
        } catch (const FileError& e) {
            QVERIFY2(e.reason().contains(QStringLiteral("больше 1 МБ")), qPrintable(e.reason()));
        }
    }

    void port_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint32>("expected");  // the port was 77 before
        // The accepted forms are decimal, 0x and $ hex, blanks around the name and the value, one
        // sign, and the full signed 32-bit range. Everything else, an empty value included, keeps
        // the previous port of 77 instead of writing zero.
        QTest::newRow("decimal") << QByteArray("Port=8080") << 8080;
        // Worked number: 0x1F90 is 1*4096 + 15*256 + 9*16 = 4096 + 3840 + 144 = 8080, the same as
        // the decimal row.
        QTest::newRow("0x hex") << QByteArray("Port=0x1F90") << 8080;
        QTest::newRow("$ hex") << QByteArray("Port=$1F90") << 8080;
        QTest::newRow("blanks around") << QByteArray("Port =  8080  ") << 8080;
        QTest::newRow("plus sign") << QByteArray("Port=+8080") << 8080;
        QTest::newRow("minus sign") << QByteArray("Port=-1") << -1;
        QTest::newRow("largest") << QByteArray("Port=2147483647") << 2147483647;
        // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before it
        // is negated.
        QTest::newRow("smallest") << QByteArray("Port=-2147483648") << qint32(-2147483647 - 1);
        QTest::newRow("empty") << QByteArray("Port=") << 77;
        QTest::newRow("word") << QByteArray("Port=abc") << 77;
        // One past INT32_MAX here and one below INT32_MIN in the next row; both keep 77 rather
        // than wrapping or clamping.
        QTest::newRow("beyond 32 bits") << QByteArray("Port=2147483648") << 77;
        QTest::newRow("below 32 bits") << QByteArray("Port=-2147483649") << 77;
        QTest::newRow("two signs") << QByteArray("Port=+-1") << 77;
        // The blank inside the value is not trimmed away, so the whole value fails and the old
        // port stays.
        QTest::newRow("trailing text") << QByteArray("Port=80 80") << 77;
        QTest::newRow("missing") << QByteArray("Server=x") << 77;
    }
    void port()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint32, expected);
        ProgramFolder folder;
        // Each row's line goes alone into a [Settings] section, between CRLF line ends.
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\n" + line + "\r\n");
        QString key;
        ProxySettings proxy;
        // Seeded with 77, so a rejected value shows up as the port left unchanged.
        proxy.port = 77;
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(proxy.port, expected);
    }

    void connections_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        // Unusable values (missing, empty, not a number, trailing text, overflow, zero or
        // negative) all give 1, not the previous 5. Valid values are capped at 16.
        QTest::newRow("missing") << QByteArray("Server=x") << 1;
        QTest::newRow("empty") << QByteArray("Connections=") << 1;
        QTest::newRow("not a number") << QByteArray("Connections=eight") << 1;
        QTest::newRow("trailing text") << QByteArray("Connections=8 x") << 1;
        // Overflow counts as unusable and gives 1; it is not clamped to 16.
        QTest::newRow("beyond 32 bits") << QByteArray("Connections=99999999999") << 1;
        QTest::newRow("zero") << QByteArray("Connections=0") << 1;
        QTest::newRow("negative") << QByteArray("Connections=-4") << 1;
        QTest::newRow("one") << QByteArray("Connections=1") << 1;
        // Shows that the name matches in lower case and that blanks around the value are trimmed.
        QTest::newRow("eight, blanks around") << QByteArray("connections=  8  ") << 8;
        QTest::newRow("sixteen") << QByteArray("Connections=16") << 16;
        QTest::newRow("seventeen") << QByteArray("Connections=17") << 16;
        // Hex is parsed here as well: 0x7fffffff is 2147483647, which is over the cap and comes
        // out as 16.
        QTest::newRow("hexadecimal") << QByteArray("Connections=0x7fffffff") << 16;
    }
    void connections()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        ProgramFolder folder;
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\n" + line + "\r\n");
        QString key;
        ProxySettings proxy;
        int connections = 5;  // what an earlier loading gave
        // The load overload with a fourth argument also reads Connections into it.
        settingsfile::load(settingsPath(folder), key, proxy, connections);
        QCOMPARE(connections, expected);
    }

    void namesMatchWithoutLetterCase()
    {
        ProgramFolder folder;
        // A leading ';' line is a comment. Section and key names match in any letter case, and
        // blanks around a value are trimmed, so ' abc ' loads as 'abc'.
        folder.write(QStringLiteral("Settings.ini"),
                     "; comment\r\n[settings]\r\nkey= abc \r\nSERVER=10.0.0.1\r\nport=3128\r\nlOGIN=me\r\n"
                     "password=pw\r\n");
        QString key;
        ProxySettings proxy;
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QStringLiteral("abc"));
        QCOMPARE(proxy, (ProxySettings{QStringLiteral("10.0.0.1"), 3128, QStringLiteral("me"), QStringLiteral("pw")}));
    }

    void fileFromScratchHoldsFiveKeysInOrder()
    {
        ProgramFolder folder;
        save(settingsPath(folder), texts());
        const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        // A file written from nothing holds one [Settings] section with its keys in a fixed order.
        // Password and Key are sealed as "enc1:" plus Base64, Gateway and KeyGateway are empty, a
        // blank line closes the section, and every line ends in CRLF.
        static const QRegularExpression shape(QStringLiteral(
            "^\\[Settings\\]\r\nServer=proxy\\.local\r\nPort=3128\r\nLogin=user\r\nPassword=enc1:[A-Za-z0-9+/=]+\r\n"
            "Key=enc1:[A-Za-z0-9+/=]+\r\nGateway=\r\nKeyGateway=\r\n\r\n$"));
        // fromLatin1 maps each byte to one character, so the pattern sees the raw bytes; the file
        // itself is the failure message.
        QVERIFY2(shape.match(QString::fromLatin1(file)).hasMatch(), file.constData());

        // readTexts opens the sealed values again, giving back the texts that were saved.
        const auto stored = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(stored.server, std::optional<QString>(QStringLiteral("proxy.local")));
        QCOMPARE(stored.port, std::optional<QString>(QStringLiteral("3128")));
        QCOMPARE(stored.password, std::optional<QString>(kPassword));
        QCOMPARE(stored.key, std::optional<QString>(kKey));

        // Empty fields give empty values, still in the five places.
        save(settingsPath(folder), {});
        // A default Texts writes every value empty: an empty password or key is stored empty, not
        // sealed.
        QCOMPARE(
            folder.read(QStringLiteral("Settings.ini")),
            QByteArray(
                "[Settings]\r\nServer=\r\nPort=\r\nLogin=\r\nPassword=\r\nKey=\r\nGateway=\r\nKeyGateway=\r\n\r\n"));
    }

    // The gateway a stored key may go to: the one the settings window saved it with.
    void keyGoesToTheGatewayItWasSavedWith_data()
    {
        QTest::addColumn<QByteArray>("from");  // after the save, this part of the file...
        QTest::addColumn<QByteArray>("to");    // ...becomes this, as a hand would change it
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("keyGateway");  // "(none)": nullopt
        const QByteArray saved = "Gateway=https://gw.example.com";
        // Unchanged file: the current gateway and the one sealed with the key agree.
        QTest::newRow("as saved") << saved << saved << "https://gw.example.com"
                                  << "https://gw.example.com";
        // Gateway edited by hand: load reports the edited value, while keyGateway still gives the
        // value sealed at the save.
        QTest::newRow("changed by hand") << saved << QByteArray("Gateway=https://evil.example.com")
                                         << "https://evil.example.com"
                                         << "https://gw.example.com";
        // Gateway line removed: gateway reads as empty, and keyGateway keeps its value.
        QTest::newRow("removed by hand") << saved << QByteArray() << ""
                                         << "https://gw.example.com";
        // With no KeyGateway line, keyGateway comes back as an engaged empty string rather than
        // nullopt.
        QTest::newRow("key saved before the gateway line")
            << QByteArray("KeyGateway=") << QByteArray("Old=") << "https://gw.example.com"
            << "";
        // A KeyGateway value typed by hand instead of sealed makes keyGateway nullopt.
        QTest::newRow("binding written by hand")
            << QByteArray("KeyGateway=enc1:") << QByteArray("KeyGateway=http://x#") << "https://gw.example.com"
            << "(none)";
        // Key replaced by a plain value while the sealed KeyGateway stays: keyGateway is still
        // reported.
        QTest::newRow("key in clear beside it")
            << QByteArray("Key=enc1:") << QByteArray("Key=demo\r\nOld=") << "https://gw.example.com"
            << "https://gw.example.com";
    }

    void keyGoesToTheGatewayItWasSavedWith()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, gateway);
        QFETCH(QString, keyGateway);
        ProgramFolder folder;
        settingsfile::Texts t = texts();
        // The blanks around this gateway are trimmed on save, as the byte check just below shows.
        t.gateway = QStringLiteral(" https://gw.example.com ");
        save(settingsPath(folder), t);
        QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        // KeyGateway follows Gateway directly and is sealed like the other secrets.
        QVERIFY(file.contains("\r\nGateway=https://gw.example.com\r\nKeyGateway=enc1:"));
        QVERIFY(file.contains(from));
        // QByteArray::replace changes every occurrence of from, not only the first.
        file.replace(from, to);
        folder.write(QStringLiteral("Settings.ini"), file);

        QString key;
        ProxySettings proxy;
        int connections = 0;
        settingsfile::GatewayTexts loaded;
        // The five-argument load also fills GatewayTexts with the current gateway and the bound
        // one.
        settingsfile::load(settingsPath(folder), key, proxy, connections, loaded);
        QCOMPARE(loaded.gateway, gateway);
        QCOMPARE(loaded.keyGateway.value_or(QStringLiteral("(none)")), keyGateway);
        // readTexts must report the same gateway that load does.
        QCOMPARE(settingsfile::readTexts(settingsPath(folder)).gateway.value_or(QString()), gateway);
    }

    void testPhoneIsKeptBesideTheRest()
    {
        ProgramFolder folder;
        save(settingsPath(folder), texts());
        const QByteArray before = folder.read(QStringLiteral("Settings.ini"));
        // An absent TestPhone reads as an empty string.
        QCOMPARE(settingsfile::readTestPhone(settingsPath(folder)), QString());
        settingsfile::saveTestPhone(settingsPath(folder), QStringLiteral("+79001234567"));
        QCOMPARE(settingsfile::readTestPhone(settingsPath(folder)), QStringLiteral("+79001234567"));
        // saveTestPhone puts TestPhone at the end of the section. chopped(2) removes the CRLF of
        // the closing blank line, which must come back after the new line, and no other byte may
        // differ.
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")),
                 before.chopped(2) + QByteArray("TestPhone=+79001234567\r\n\r\n"));
        // The settings window's save keeps it.
        save(settingsPath(folder), texts());
        QCOMPARE(settingsfile::readTestPhone(settingsPath(folder)), QStringLiteral("+79001234567"));
    }

    void saveKeepsOtherSectionsAndPlacesButDropsComments()
    {
        ProgramFolder folder;
        // The file has text before any section, a comment, an upper-case section name, an unknown
        // key and a last section.
        folder.write(QStringLiteral("Settings.ini"),
                     "before the first section\r\n[Other]\r\n; a comment\r\nA = 1\r\n\r\n[SETTINGS]\r\nkey=old\r\n"
                     "Extra=keep me\r\nport=1\r\n[Last]\r\nB=2\r\n");
        save(settingsPath(folder), texts());
        const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        // Comments and lines before the first section do not survive a save.
        QVERIFY(!file.contains("comment"));
        QVERIFY(!file.contains("before"));
        // Sections keep their names and order, and blanks around '=' go, so 'A = 1' becomes 'A=1'.
        // An existing key keeps its place and its spelling ('key=') while its value is replaced.
        QVERIFY(file.startsWith("[Other]\r\nA=1\r\n\r\n[SETTINGS]\r\nkey=enc1:"));
        // Unknown keys stay where they were, and known keys that were present keep their
        // positions. The known keys that were missing are appended after them.
        QVERIFY2(file.contains("\r\nExtra=keep me\r\nport=3128\r\nServer=proxy.local\r\nLogin=user\r\nPassword=enc1:"),
                 file.constData());
        // Every section ends with a blank line, [Last] included.
        QVERIFY(file.endsWith("\r\n\r\n[Last]\r\nB=2\r\n\r\n"));
        QCOMPARE(settingsfile::readTexts(settingsPath(folder)).key, std::optional<QString>(kKey));
    }

    void plainSecretsAreReadAndStoredProtectedAtNextSave()
    {
        ProgramFolder folder;
        const QString password = QStringLiteral("ПлэйнПароль");
        // Password is written in the code page and Key in ASCII, both without the enc1: prefix.
        folder.write(QStringLiteral("Settings.ini"),
                     "[Settings]\r\nPassword=" + codepage::fromUnicode(password) + "\r\nKey=PlainKey123\r\n");
        QString key;
        ProxySettings proxy;
        // Plain values load as they are, with the code page text decoded.
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QStringLiteral("PlainKey123"));
        QCOMPARE(proxy.password, password);

        const auto stored = settingsfile::readTexts(settingsPath(folder));
        // Saving the texts that were read seals both values; the checks below show that no clear
        // form of either remains.
        save(settingsPath(folder), {QString(), QString(), QString(), *stored.password, *stored.key});
        const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
        QVERIFY(!holdsInClear(file, password));
        QVERIFY(!holdsInClear(file, QStringLiteral("PlainKey123")));
        QCOMPARE(settingsfile::readTexts(settingsPath(folder)).password, std::optional<QString>(password));
        key.clear();
        // After the save, load opens the sealed key and gives back the same text.
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QStringLiteral("PlainKey123"));
    }

    void noSecretInClearAfterAnySave_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("latin") << QStringLiteral("SuperSecret123");
        QTest::newRow("cyrillic") << QStringLiteral("ключ-к-шлюзу");
        // The code page cannot hold these characters, yet sealing and reading them back must still
        // round-trip.
        QTest::newRow("outside the code page") << QStringLiteral("κλειδί☃");
        // Too short for the clear-text search below, so this row is checked only through openWith
        // and readTexts.
        QTest::newRow("one character") << QStringLiteral("Z");
        QTest::newRow("with equals and blanks") << QStringLiteral("a=b;c d");
    }
    void noSecretInClearAfterAnySave()
    {
        QFETCH(QString, secret);
        const QString gatewayKey = secret + QStringLiteral("-key");
        ProgramFolder folder;
        for (int round = 0; round < 2; ++round) {  // from scratch, then over an existing file
            save(settingsPath(folder), texts(secret, gatewayKey));
            const QByteArray key = readBytes(secrets::keyFilePath());
            // 32 bytes, the length openWith requires for crypto_secretbox_KEYBYTES.
            QCOMPARE(key.size(), 32);
            const auto stored = settingsfile::readTexts(settingsPath(folder));
            // storedPassword and storedKey carry the raw stored bytes alongside the opened text.
            QVERIFY(stored.storedPassword && stored.storedKey);
            for (const auto& [value, plain] :
                 {std::pair{stored.storedPassword->stored, secret}, std::pair{stored.storedKey->stored, gatewayKey}}) {
                QVERIFY(value.startsWith("enc1:"));
                QVERIFY(value != plain.toUtf8() && value != codepage::fromUnicode(plain));
                // The value is opened with libsodium directly rather than through secrets::reveal,
                // so the stored format is checked independently.
                QCOMPARE(openWith(key, value), plain.toUtf8());
            }
            // A search for the bytes themselves only where a chance match in random bytes
            // is out of the question.
            const QByteArray file = folder.read(QStringLiteral("Settings.ini"));
            for (const QString& plain : {secret, gatewayKey}) {
                // Worked case: 'Z' is 1 byte and 'Z-key' is 5, so both are skipped. For 'a=b;c d',
                // the 7-byte secret is skipped, but 'a=b;c d-key' at 11 bytes is searched.
                if (plain.toUtf8().size() >= 8 && codepage::fromUnicode(plain).size() >= 8) {
                    QVERIFY(!holdsInClear(file, plain));
                    // The key file must not hold either secret in any of the three forms.
                    QVERIFY(!holdsInClear(key, plain));
                }
            }
            QCOMPARE(stored.password, std::optional<QString>(secret));
            QCOMPARE(stored.key, std::optional<QString>(gatewayKey));
        }
        // Sealed with a fresh nonce each time: equal values don't give equal text.
        QVERIFY(secrets::protect(secret) != secrets::protect(secret));
    }

    void secretsAreLoadedWithoutSurroundingBlanks()
    {
        ProgramFolder folder;
        // The secrets are sealed with their blanks; load trims the opened text, giving 'key' and
        // 'pw'.
        save(settingsPath(folder), texts(QStringLiteral(" pw "), QStringLiteral("key  ")));
        QString key;
        ProxySettings proxy;
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QStringLiteral("key"));
        QCOMPARE(proxy.password, QStringLiteral("pw"));
    }

    void keyFileIsPrivate()
    {
        ProgramFolder folder;
        QVERIFY(!QFile::exists(secrets::keyFilePath()));
        // Empty password and key: the save succeeds without any key file being made.
        save(settingsPath(folder), texts(QString(), QString()));  // nothing to hide: no key is made
        QVERIFY(!QFile::exists(secrets::keyFilePath()));

        QVERIFY(QDir().mkpath(keyFolder()));
        QVERIFY(QFile::setPermissions(keyFolder(), QFileDevice::Permissions(0x7777)));  // wide open
        save(settingsPath(folder), texts());
        QCOMPARE(QFileInfo(secrets::keyFilePath()).size(), 32);
        // The key file is 0600, and its folder has been forced back to 0700 from the fully open
        // mode set just before.
        QCOMPARE(modeOf(secrets::keyFilePath()), mode_t(0600));
        QCOMPARE(modeOf(keyFolder()), mode_t(0700));
        // Only settings.key is there: no temporary file is left behind, hidden files included.
        QCOMPARE(QDir(keyFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.key")});

        // The same key serves the next saves.
        const QByteArray keyBytes = readBytes(secrets::keyFilePath());
        // A second save reuses the existing key; its bytes must not change.
        save(settingsPath(folder), texts());
        QCOMPARE(readBytes(secrets::keyFilePath()), keyBytes);
    }

    void valueOfAnotherKeyReadsAsEmpty()
    {
        ProgramFolder folder;
        save(settingsPath(folder), texts());
        // Settings.ini copied to another user: a different key file.
        QVERIFY(QFile::remove(secrets::keyFilePath()));
        // A 32-byte key of one repeated byte, which did not seal the stored values.
        writeBytes(secrets::keyFilePath(), QByteArray(32, '\x5a'));

        QString key = QStringLiteral("in memory");
        ProxySettings proxy;
        proxy.password = QStringLiteral("in memory");
        // Values this key cannot open read as empty and overwrite what was in memory; the plain
        // fields load as usual.
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QString());
        QCOMPARE(proxy.password, QString());
        QCOMPARE(proxy.host, QStringLiteral("proxy.local"));
        const auto stored = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(stored.password, std::optional<QString>(QString()));
        QCOMPARE(stored.key, std::optional<QString>(QString()));

        // Typed again, they are sealed with this user's key.
        save(settingsPath(folder), texts());
        // The values typed again are sealed with the current key, which opens them.
        QCOMPARE(settingsfile::readTexts(settingsPath(folder)).key, std::optional<QString>(kKey));
    }

    // The dialog's save with Password and Key left as they were loaded (empty, for this
    // user's key can't open them): they keep their stored values, and come back once the
    // right key is there again.
    void secretsTheKeyCannotOpenSurviveASave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("key file gone") << QStringLiteral("gone");
        QTest::newRow("another user's key") << QStringLiteral("other");
        QTest::newRow("damaged key") << QStringLiteral("damaged");
        QTest::newRow("key readable by others") << QStringLiteral("open");
    }
    void secretsTheKeyCannotOpenSurviveASave()
    {
        QFETCH(QString, kind);
        ProgramFolder folder;
        save(settingsPath(folder), texts());
        const auto before = settingsfile::readTexts(settingsPath(folder));
        QVERIFY(before.storedPassword && before.storedKey);
        QVERIFY(!before.storedPassword->unreadable && !before.storedKey->unreadable);
        const QString path = secrets::keyFilePath();
        const QByteArray goodKey = readBytes(path);
        if (kind == QLatin1String("gone"))
            QVERIFY(QFile::remove(path));
        else if (kind == QLatin1String("other"))
            writeBytes(path, QByteArray(32, '\x5a'));
        else if (kind == QLatin1String("damaged"))
            writeBytes(path, goodKey.left(31));
        else
            QVERIFY(setMode(path, 0644));

        const auto loaded = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(loaded.password, std::optional<QString>(QString()));
        QCOMPARE(loaded.key, std::optional<QString>(QString()));
        // unreadable marks values that are present in the file but could not be opened.
        QVERIFY(loaded.storedPassword->unreadable && loaded.storedKey->unreadable);

        settingsfile::Texts t{QStringLiteral("other.host"), QStringLiteral("1"), QStringLiteral("me"), *loaded.password,
                              *loaded.key};
        // keptFor hands back the stored bytes while the field still holds the loaded text (empty
        // here), so save writes them back unchanged.
        t.keptPassword = loaded.storedPassword->keptFor(t.password);
        t.keptKey = loaded.storedKey->keptFor(t.key);
        save(settingsPath(folder), t);  // seals nothing, so it needs no key
        const auto after = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(after.server, std::optional<QString>(QStringLiteral("other.host")));
        // Both stored values come back byte for byte, while the plain field was replaced.
        QCOMPARE(after.storedPassword->stored, before.storedPassword->stored);
        QCOMPARE(after.storedKey->stored, before.storedKey->stored);

        QFile::remove(path);
        // Putting the original key back shows that the kept values were not altered.
        writeBytes(path, goodKey);
        const auto restored = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(restored.password, std::optional<QString>(kPassword));
        QCOMPARE(restored.key, std::optional<QString>(kKey));
    }

    // Kept means kept byte for byte (blanks inside the sealed value too) while the field
    // shows what was loaded; anything typed is sealed anew, and so is an old plain value.
    void secretLeftAsLoadedIsKeptOnlyWhileUnchanged()
    {
        ProgramFolder folder;
        save(settingsPath(folder), texts(QStringLiteral(" pw "), kKey));
        const auto loaded = settingsfile::readTexts(settingsPath(folder));
        const settingsfile::StoredSecret& password = *loaded.storedPassword;
        // text is the opened value trimmed, while the sealed bytes still hold ' pw '.
        QCOMPARE(password.text, QStringLiteral("pw"));
        // keptFor compares with the loaded text exactly. Equal text gives the stored bytes; a
        // changed or cleared field gives nullopt, so the next save seals it anew.
        QCOMPARE(password.keptFor(QStringLiteral("pw")), std::optional<QByteArray>(password.stored));
        QCOMPARE(password.keptFor(QStringLiteral("pw2")), std::nullopt);
        QCOMPARE(password.keptFor(QString()), std::nullopt);

        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nPassword=plain\r\n");
        const auto plain = settingsfile::readTexts(settingsPath(folder));
        QVERIFY(!plain.storedPassword->unreadable);
        // A plain value can be read, but keptFor gives nullopt even for equal text, so the next
        // save seals it.
        QCOMPARE(plain.storedPassword->keptFor(QStringLiteral("plain")), std::nullopt);
    }

    void damagedValuesReadAsEmpty_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("prefix only") << QStringLiteral("prefix only");
        QTest::newRow("not base64") << QStringLiteral("not base64");
        QTest::newRow("too short") << QStringLiteral("too short");
        QTest::newRow("one bit changed") << QStringLiteral("one bit changed");
        QTest::newRow("cut short") << QStringLiteral("cut short");
    }
    void damagedValuesReadAsEmpty()
    {
        QFETCH(QString, damage);
        ProgramFolder folder;  // first: its home holds the key that sealed `good`
        // protect seals with the current key file and reveal opens it again; both run against the
        // home set up in initTestCase.
        const QByteArray good = secrets::protect(kKey);
        QCOMPARE(secrets::reveal(good), kKey);  // the key file is there and works
        QByteArray stored;
        if (damage == QLatin1String("prefix only")) {
            // Nothing follows the prefix.
            stored = "enc1:";
        } else if (damage == QLatin1String("not base64")) {
            // Characters outside the Base64 alphabet.
            stored = "enc1:@@@###";
        } else if (damage == QLatin1String("too short")) {
            // 39 bytes is one less than nonce plus tag (24 + 16 = 40 in libsodium's secretbox), so
            // no box fits.
            stored = "enc1:" + QByteArray::fromBase64(good.mid(5)).left(39).toBase64();
        } else if (damage == QLatin1String("one bit changed")) {
            QByteArray sealed = QByteArray::fromBase64(good.mid(5));
            // Flips the low bit of the last byte, which belongs to the ciphertext, so the tag
            // check fails.
            sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
            stored = "enc1:" + sealed.toBase64();
        } else {
            // Drops the last 8 characters of the Base64 text, cutting the sealed blob short.
            stored = good.left(good.size() - 8);
        }
        // Every kind of damage opens to an empty string rather than failing.
        QCOMPARE(secrets::reveal(stored), QString());
        folder.write(QStringLiteral("Settings.ini"), "[Settings]\r\nKey=" + stored + "\r\n");
        QString key = QStringLiteral("in memory");
        ProxySettings proxy;
        settingsfile::load(settingsPath(folder), key, proxy);
        // load then empties key instead of keeping 'in memory'.
        QCOMPARE(key, QString());
    }

    void unusableKeyFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("31 bytes") << QStringLiteral("short");
        QTest::newRow("33 bytes") << QStringLiteral("long");
        QTest::newRow("empty") << QStringLiteral("empty");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("link to a key") << QStringLiteral("link");
    }
    void unusableKeyFileIsNeverReplaced()
    {
        QFETCH(QString, kind);
        ProgramFolder folder;
        save(settingsPath(folder), texts());
        const QByteArray before = folder.read(QStringLiteral("Settings.ini"));
        const QString path = secrets::keyFilePath();
        const QByteArray goodKey = readBytes(path);
        // The good key is removed first, and each row then puts something unusable at its path.
        QVERIFY(QFile::remove(path));
        if (kind == QLatin1String("short"))
            writeBytes(path, goodKey.left(31));
        else if (kind == QLatin1String("long"))
            writeBytes(path, goodKey + 'x');
        else if (kind == QLatin1String("empty"))
            writeBytes(path, {});
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else {
            // The linked file holds a valid key, yet the link at the key's path still counts as
            // unusable.
            writeBytes(path + QStringLiteral(".real"), goodKey);
            QVERIFY(QFile::link(path + QStringLiteral(".real"), path));
        }
        // Captured so the checks at the end can show that the path kept its kind (link or folder)
        // and its bytes.
        const QFileInfo keyBefore(path);
        const QByteArray keyBytesBefore = readBytes(path);

        // Nothing stored can be opened with it...
        const auto stored = settingsfile::readTexts(settingsPath(folder));
        // Nothing stored opens, so both secrets read as empty.
        QCOMPARE(stored.key, std::optional<QString>(QString()));
        QCOMPARE(stored.password, std::optional<QString>(QString()));

        // ...and nothing is sealed with it: the save fails, naming the key file and not the
        // secret, and neither file changes.
        try {
            save(settingsPath(folder), texts());
            QFAIL("the save went through");
        } catch (const FileError& e) {
            // The error carries the key file path in native form and does not include either
            // secret.
            QCOMPARE(e.path(), QDir::toNativeSeparators(path));
            QVERIFY(!e.reason().contains(kKey) && !e.reason().contains(kPassword));
        }
        // The failed save leaves Settings.ini byte for byte as it was.
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), before);
        const QFileInfo keyAfter(path);
        QCOMPARE(keyAfter.isSymLink(), keyBefore.isSymLink());
        QCOMPARE(keyAfter.isDir(), keyBefore.isDir());
        QCOMPARE(readBytes(path), keyBytesBefore);
    }

    // A key that other users own, could read or could have replaced is not trusted: it
    // counts as a damaged key. Nothing is repaired behind the user's back either: no mode
    // or owner changes, least of all through a link.
    void keyOpenToOthersCountsAsDamaged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("key file readable by the group") << QStringLiteral("file 0640");
        QTest::newRow("key file readable by others") << QStringLiteral("file 0604");
        QTest::newRow("key file writable by others") << QStringLiteral("file 0602");
        QTest::newRow("key file of another user") << QStringLiteral("file owner");
        QTest::newRow("folder writable by the group") << QStringLiteral("folder 0770");
        QTest::newRow("folder writable by others") << QStringLiteral("folder 0777");
        QTest::newRow("folder of another user") << QStringLiteral("folder owner");
        QTest::newRow("folder is a link to a shared folder") << QStringLiteral("shared link");
    }
    void keyOpenToOthersCountsAsDamaged()
    {
        QFETCH(QString, kind);
        ProgramFolder folder;
        QTemporaryDir elsewhere;
        save(settingsPath(folder), texts());
        const QByteArray before = folder.read(QStringLiteral("Settings.ini"));
        const QString path = secrets::keyFilePath();
        // The 'file' rows change the key file and the rest change its folder; inspected is
        // whichever was changed, and it is checked unchanged at the end.
        QString inspected = kind.startsWith(QLatin1String("file")) ? path : keyFolder();
        if (kind == QLatin1String("file 0640"))
            QVERIFY(setMode(path, 0640));
        else if (kind == QLatin1String("file 0604"))
            QVERIFY(setMode(path, 0604));
        else if (kind == QLatin1String("file 0602"))
            QVERIFY(setMode(path, 0602));
        else if (kind == QLatin1String("folder 0770"))
            QVERIFY(setMode(keyFolder(), 0770));
        else if (kind == QLatin1String("folder 0777"))
            QVERIFY(setMode(keyFolder(), 0777));
        else if (kind.endsWith(QLatin1String("owner")))
            QVERIFY(setOwner(inspected, kNobody));
        else {
            // The key moved to a folder every user may write into; the key's folder links there.
            inspected = elsewhere.path() + QStringLiteral("/shared");
            // The whole key folder, key included, moves into a temporary folder, and a link takes
            // its old place.
            QVERIFY(QDir().rename(keyFolder(), inspected));
            // 01777 is world-writable with the sticky bit, the mode of a shared folder.
            QVERIFY(setMode(inspected, 01777));
            QVERIFY(QFile::link(inspected, keyFolder()));
        }
        // Mode and owner are read now with lstat, to show later that neither load nor save changed
        // them.
        const mode_t modeBefore = modeOf(inspected);
        const uid_t ownerBefore = ownerOf(inspected);
        const QByteArray keyBytes = readBytes(path);
        QCOMPARE(keyBytes.size(), 32);  // still there, whole

        // A key in any of these states counts as damaged, so both secrets read as empty.
        const auto stored = settingsfile::readTexts(settingsPath(folder));
        QCOMPARE(stored.password, std::optional<QString>(QString()));
        QCOMPARE(stored.key, std::optional<QString>(QString()));
        QString key = QStringLiteral("in memory");
        ProxySettings proxy;
        settingsfile::load(settingsPath(folder), key, proxy);
        QCOMPARE(key, QString());

        // Nothing new is sealed with it either.
        try {
            save(settingsPath(folder), texts());
            QFAIL("the save went through");
        } catch (const FileError& e) {
            QCOMPARE(e.path(), QDir::toNativeSeparators(path));
            QVERIFY(!e.reason().contains(kKey) && !e.reason().contains(kPassword));
        }
        // The refused save leaves Settings.ini, the mode, the owner and the key bytes all as they
        // were.
        QCOMPARE(folder.read(QStringLiteral("Settings.ini")), before);
        QCOMPARE(modeOf(inspected), modeBefore);
        QCOMPARE(ownerOf(inspected), ownerBefore);
        QCOMPARE(readBytes(path), keyBytes);
        // The link stays a link; it is not replaced by a real folder.
        if (kind == QLatin1String("shared link"))
            QVERIFY(QFileInfo(keyFolder()).isSymLink());
    }

    // Making the first key: the program's own folder is made private, but a folder reached
    // through a link keeps its mode, and one that isn't private then gets no key.
    void newKeyNeverChangesAModeThroughALink_data()
    {
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("made");
        // A folder the program reaches directly is changed to 0700 and gets the key. Through a
        // link the mode is kept, and only a target that is already private gets a key.
        QTest::newRow("own folder, open to all") << mode_t(0777) << false << true;
        QTest::newRow("link to a shared folder") << mode_t(01777) << true << false;
        QTest::newRow("link to a folder others can write") << mode_t(0775) << true << false;
        QTest::newRow("link to a private folder") << mode_t(0700) << true << true;
    }
    void newKeyNeverChangesAModeThroughALink()
    {
        QFETCH(mode_t, mode);
        QFETCH(bool, linked);
        QFETCH(bool, made);
        ProgramFolder folder;
        QTemporaryDir elsewhere;
        // With a link, the real folder sits elsewhere and the key folder's path becomes a link to
        // it.
        const QString target = linked ? elsewhere.path() + QStringLiteral("/target") : keyFolder();
        QVERIFY(QDir().mkpath(target));
        QVERIFY(setMode(target, mode));
        if (linked) {
            // The parent of the key folder has to exist before the link can be made inside it.
            QVERIFY(QDir().mkpath(QFileInfo(keyFolder()).absolutePath()));
            QVERIFY(QFile::link(target, keyFolder()));
        }

        // saved records whether save threw, and a throw must name the key file path.
        bool saved = true;
        try {
            save(settingsPath(folder), texts());
        } catch (const FileError& e) {
            saved = false;
            QCOMPARE(e.path(), QDir::toNativeSeparators(secrets::keyFilePath()));
        }
        QCOMPARE(saved, made);
        // A folder reached directly ends at 0700; a linked target keeps the mode it was given.
        QCOMPARE(modeOf(target), linked ? mode : mode_t(0700));
        QCOMPARE(QFile::exists(target + QStringLiteral("/settings.key")), made);
        if (made) {
            QCOMPARE(modeOf(target + QStringLiteral("/settings.key")), mode_t(0600));
            QCOMPARE(settingsfile::readTexts(settingsPath(folder)).key, std::optional<QString>(kKey));
        } else {
            // When no key can be made, Settings.ini is not written either, and the target folder
            // stays empty, hidden entries included.
            QVERIFY(!folder.exists(QStringLiteral("Settings.ini")));
            QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        }
    }
};

// Runs the tests without a GUI application object. The moc include provides the meta-object code
// that Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "settingsfile_test.moc"
