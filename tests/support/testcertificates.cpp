/*
 * Builds a self-contained set of test certificates by running the openssl command line inside one
 * folder. The constructor first writes openssl.cnf, an empty index.txt and the serial file, since
 * `openssl ca` needs all three. It then makes two self-signed CAs and four server certificates
 * signed by them, one step after another. openssl() runs each command in that folder and keeps the
 * first failure's output in m_error. The accessors only build paths from a name.
 */
#include "tests/support/testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// openssl's CA database lies in the folder; the extensions of the CAs and their servers.
const char kConfig[] = R"([ req ]
distinguished_name = dn
[ dn ]
[ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
unique_subject = no
[ any_name ]
commonName = supplied
[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ leaf_localhost ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[ leaf_other ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.example
)";

// Each key is a fresh P-256 EC key written without a passphrase (-nodes), so a server can load it
// as it is.
const QStringList kNewKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
const QStringList kTwoDays{"-days", "2"};

}  // namespace

TestCertificates::TestCertificates(const QString& dir)
    : m_dir(dir)
{
    QFile config(QDir(dir).filePath("openssl.cnf"));
    QFile index(QDir(dir).filePath("index.txt"));
    QFile serial(QDir(dir).filePath("serial"));
    // Opening index.txt WriteOnly creates it empty. The serial "01\n" is exactly 3 bytes, so any
    // other count from write() is taken as a failure.
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0 || !index.open(QIODevice::WriteOnly)
        || !serial.open(QIODevice::WriteOnly) || serial.write("01\n") != 3) {
        m_error = QStringLiteral("cannot write into ") + dir;
        return;
    }
    config.close();
    index.close();
    serial.close();
    // Fixed dates in 2000–2001 keep this leaf expired whatever day the test runs. The && chain
    // below stops at the first failing step, so the later certificates are not made and m_error
    // names only that step.
    const QStringList expired{"-startdate", "20000101000000Z", "-enddate", "20010101000000Z"};
    (void)(makeCa("ca") && makeCa("other-ca") && makeLeaf("localhost", "ca", "leaf_localhost", kTwoDays)
           && makeLeaf("other-name", "ca", "leaf_other", kTwoDays)
           && makeLeaf("expired", "ca", "leaf_localhost", expired)
           && makeLeaf("unknown-ca", "other-ca", "leaf_localhost", kTwoDays));
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable("openssl");
    if (program.isEmpty()) {
        m_error = QStringLiteral("the openssl command is not installed (scripts/install-packages installs it)");
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(m_dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -config goes after the subcommand, e.g. {"req", "-x509", ...} runs as "openssl req -config
    // openssl.cnf -x509 ...". Relative names such as ca.key resolve against m_dir.
    process.start(program, QStringList{arguments.first(), "-config", "openssl.cnf"} + arguments.mid(1));
    // Waits at most two minutes; a crash or a non-zero exit also fails. Merged channels let
    // readAll() include stderr.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = "openssl " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool TestCertificates::makeCa(const QString& name)
{
    // -x509 makes the self-signed certificate directly from the new key, with the ca_ext section.
    return openssl(QStringList{"req", "-x509", "-extensions", "ca_ext", "-subj", "/CN=Test CA " + name, "-keyout",
                               name + ".key", "-out", name + ".crt"}
                   + kNewKey + kTwoDays);
}

bool TestCertificates::makeLeaf(const QString& name, const QString& ca, const QString& extensions,
                                const QStringList& validity)
{
    // First a request with a new key, then the named CA signs it through its database with the
    // given extensions and validity; -batch skips openssl's prompts.
    return openssl(QStringList{"req", "-new", "-subj", "/CN=" + name, "-keyout", name + ".key", "-out", name + ".csr"}
                   + kNewKey)
        && openssl(QStringList{"ca", "-batch", "-notext", "-cert", ca + ".crt", "-keyfile", ca + ".key", "-in",
                               name + ".csr", "-out", name + ".crt", "-extensions", extensions}
                   + validity);
}

TestCertificates::Pair TestCertificates::pair(const QString& name) const
{
    // Only paths; nothing checks that the files were made.
    return {QDir(m_dir).filePath(name + ".crt"), QDir(m_dir).filePath(name + ".key")};
}

QString TestCertificates::caFile() const { return QDir(m_dir).filePath("ca.crt"); }
TestCertificates::Pair TestCertificates::localhost() const { return pair("localhost"); }
TestCertificates::Pair TestCertificates::otherName() const { return pair("other-name"); }
TestCertificates::Pair TestCertificates::expired() const { return pair("expired"); }
TestCertificates::Pair TestCertificates::unknownCa() const { return pair("unknown-ca"); }
