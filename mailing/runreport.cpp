#include "mailing/runreport.h"

#include "base/filenames.h"
#include "base/platform.h"
#include "base/systemreason.h"
#include "mailing/smssize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

namespace csvreport {

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const char16_t c : {u'\r', u'\n', u'\u2028', u'\u2029', u'\u0085', u'\v', u'\f'})
        text.replace(QChar(c), QLatin1Char(' '));
    return text;
}

}  // namespace csvreport

LineFile::LineFile()
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.callOnTimeout([this] { sync(); });
}

LineFile::~LineFile() { close(); }

bool LineFile::create(const QString& path)
{
    const bool made = open(path, Open::Create);
    m_notCreated = !made;
    return made;
}

bool LineFile::openForAppend(const QString& path)
{
    // Never waits on a FIFO that bears the name. Readable too: a journal's last line is
    // looked at through the same handle.
    return open(path, Open::Existing);
}

bool LineFile::open(const QString& path, Open how)
{
    close();
    m_path = path;
    m_reason.reset();
    m_error = 0;
    do {
        const QByteArray name = QFile::encodeName(path);
        m_fd = how == Open::Create ? platform::createToAppend(name) : platform::openToAppend(name);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    m_lastSync.start();
    return true;
}

bool LineFile::append(const QByteArray& bytes, Sync when)
{
    if (m_fd < 0 || failed())
        return false;
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const qint64 written = platform::write(m_fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        at += written;
        left -= written;
    }
    m_unsynced = true;
    if (when == Sync::Now || m_lastSync.elapsed() >= 1000)
        return sync();
    // The lines of the next second wait for one sync together; a gateway that answers
    // slowly still gets them onto the disk within about a second.
    if (!m_syncTimer.isActive())
        m_syncTimer.start(int(1000 - m_lastSync.elapsed()));
    return true;
}

bool LineFile::sync()
{
    m_syncTimer.stop();
    if (m_fd < 0 || failed() || !m_unsynced)
        return !failed();
    if (platform::syncData(m_fd) != 0) {
        fail(errno);
        return false;
    }
    m_unsynced = false;
    m_lastSync.start();
    return true;
}

void LineFile::close()
{
    if (m_fd < 0)
        return;
    sync();
    platform::close(m_fd);
    m_fd = -1;
}

void LineFile::fail(int error)
{
    if (!m_reason) {
        m_error = error;
        m_reason = systemreason::ofError(error);
    }
    m_syncTimer.stop();
}

QString reportStatusText(ContactOutcome status)
{
    switch (status) {
    case ContactOutcome::Sent: return QStringLiteral("Отправлено");
    case ContactOutcome::Refused: return QStringLiteral("Ошибка");
    case ContactOutcome::NoAnswer: return QStringLiteral("Без ответа");
    case ContactOutcome::NotSent: return QStringLiteral("Не отправлено");
    case ContactOutcome::Duplicate: return QStringLiteral("Повтор номера");
    case ContactOutcome::StopListed: return QStringLiteral("В стоп-листе");
    case ContactOutcome::NotProcessed:
    case ContactOutcome::Processing: break;  // a report line is written once a contact is judged or passed over
    }
    return QStringLiteral("Не обработано");
}

QString messageTypeText(const RunMessage& message)
{
    const bool unicode = smsSize(message.text, message.translit).unicode;
    if (message.flash)
        return unicode ? QStringLiteral("Flash, Unicode") : QStringLiteral("Flash, латиница");
    return unicode ? QStringLiteral("Unicode") : QStringLiteral("Латиница");
}

namespace {

QString yesNo(bool value) { return value ? QStringLiteral("да") : QStringLiteral("нет"); }

}  // namespace

RunReport::RunReport(const QString& folder, const QString& group, const RunMessage& message, const QDateTime& start)
{
    const QString stem = start.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss ")) + group;
    // Both names must fit the file system's limit, the journal's being the longer: a long
    // group name is shortened, whole characters at a time, before the number and the
    // suffix.
    const auto base = [&stem](const QString& number) {
        return filenames::fitted(stem, number, filenames::kMaxNameBytes - int(qstrlen(".journal")));
    };
    if (!QDir().mkpath(folder)) {
        // The reason is the one the system gives for the folder.
        m_baseName = base({});
        m_file.create(folder + m_baseName + QStringLiteral(".csv"));
        return;
    }
    // A second run in the same second on the same group, or a report copied in, keeps
    // its file: the new one takes the next free name, for its journal as well.
    for (int n = 1;; ++n) {
        m_baseName = base(n == 1 ? QString() : QStringLiteral(" (%1)").arg(n));
        const QString base = folder + m_baseName;
        if (QFileInfo::exists(base + QStringLiteral(".journal")))
            continue;
        if (m_file.create(base + QStringLiteral(".csv")) || m_file.error() != EEXIST || n >= 1000)
            break;
    }
    m_file.append(reportHead(group, message).toUtf8());
}

QString reportHead(const QString& group, const RunMessage& message)
{
    QString head = QStringLiteral("\uFEFF");
    head += csvreport::line({QStringLiteral("Группа"), group});
    head += csvreport::line({QStringLiteral("Отправитель"), message.sender});
    head += csvreport::line({QStringLiteral("Текст сообщения"), message.text});
    head += csvreport::line({QStringLiteral("Flash"), yesNo(message.flash)});
    head += csvreport::line({QStringLiteral("Translit"), yesNo(message.translit)});
    head += csvreport::line({QStringLiteral("Время"), QStringLiteral("Строка"), QStringLiteral("Телефон"),
                             QStringLiteral("Имя"), QStringLiteral("Статус"), QStringLiteral("Ответ шлюза"),
                             QStringLiteral("Тип сообщения"), QStringLiteral("Частей")});
    return head;
}

QString reportContactLine(const QDateTime& time, int row, const QString& phone, const QString& name,
                          ContactOutcome status, const QString& answer, const RunMessage& message)
{
    const SmsSize size = smsSize(message.text, message.translit);
    return reportContactLine(time, row, phone, name, status, answer, messageTypeText(message), int(size.parts));
}

QString reportContactLine(const QDateTime& time, int row, const QString& phone, const QString& name,
                          ContactOutcome status, const QString& answer, const QString& type, int parts)
{
    return csvreport::line({time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::number(row + 1), phone, name,
                            reportStatusText(status), csvreport::oneLine(answer), type, QString::number(parts)});
}

namespace {

// One whole record of a report: before the line of column titles (which sets `columns`)
// the head, after it a contact's line, whose row goes to `found`.
void readRecord(const QStringList& fields, bool& columns, ReportedRows& found)
{
    if (!columns) {
        columns = fields.value(0) == QStringLiteral("Время") && fields.value(1) == QStringLiteral("Строка");
        return;
    }
    bool ok = false;
    const int row = fields.size() >= 5 ? fields[1].toInt(&ok) : 0;
    if (ok && row >= 1)
        found.rows.insert(row - 1);
}

}  // namespace

std::optional<ReportedRows> reportedRows(const QByteArray& bytes)
{
    // Records as RFC 4180 has them: a line break inside quotes (the message text of the
    // head) belongs to its field.
    const QString text = QString::fromUtf8(bytes);
    ReportedRows found;
    bool columns = false;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            fields.append(std::exchange(field, QString()));
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            fields.append(std::exchange(field, QString()));
            readRecord(fields, columns, found);
            fields.clear();
        } else {
            field += c;
        }
    }
    found.endsWhole = field.isEmpty() && fields.isEmpty() && !quoted;
    if (!columns)
        return std::nullopt;
    return found;
}

void RunReport::contact(const QDateTime& time, int row, const QString& phone, const QString& name,
                        ContactOutcome status, const QString& answer, const RunMessage& message)
{
    m_file.append(reportContactLine(time, row, phone, name, status, answer, message).toUtf8());
}

QString RunReport::failureText() const
{
    if (!m_file.failed())
        return {};
    return QStringLiteral("Отчёт о рассылке не записан: не удаётся %1 файл \"%2\". %3")
        .arg(m_file.notCreated() ? QStringLiteral("создать") : QStringLiteral("записать"),
             QDir::toNativeSeparators(m_file.path()), m_file.reason());
}
