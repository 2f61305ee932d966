#pragma once

#include <QString>

// Certificates made afresh for a test in a folder of its own, with the openssl command
// line: a CA that the test trusts and server certificates, each with its key (PEM). Nothing
// here comes from elsewhere, and nothing can run out of date while a test runs: the good
// ones are valid from now for two days, the expired one only in the year 2000.
class TestCertificates {
public:
    struct Pair {
        QString cert;
        QString key;
    };

    // Makes them all in `dir`; error() tells what went wrong, if anything.
    explicit TestCertificates(const QString& dir);

    // Empty when all went well; else the openssl command's own words (or that it is missing).
    const QString& error() const { return m_error; }

    QString caFile() const;  // the CA to trust
    Pair localhost() const;  // for localhost and 127.0.0.1, by the trusted CA
    Pair otherName() const;  // for other.example, by the trusted CA
    Pair expired() const;    // for localhost, by the trusted CA, valid in 2000 only
    Pair unknownCa() const;  // for localhost, by a CA that no one trusts

private:
    bool openssl(const QStringList& arguments);
    bool makeCa(const QString& name);
    bool makeLeaf(const QString& name, const QString& ca, const QString& extensions, const QStringList& validity);
    Pair pair(const QString& name) const;

    QString m_dir;
    QString m_error;
};
