#include "base/systemreason.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace systemreason {
namespace {

constexpr std::array<std::pair<int, const char16_t*>, 13> kRussian = {{
    {ENOENT, u"Нет такого файла или папки."},
    {EACCES, u"Доступ запрещён."},
    {EPERM, u"Операция не разрешена."},
    {ENOSPC, u"На диске не осталось места."},
    {EROFS, u"Файловая система доступна только для чтения."},
    {ENAMETOOLONG, u"Слишком длинное имя."},
    {EISDIR, u"Это папка."},
    {ENOTDIR, u"Это не папка."},
    {EEXIST, u"Файл уже существует."},
    {EDQUOT, u"Превышена квота на диске."},
    {EMLINK, u"Слишком много ссылок."},
    {ELOOP, u"Слишком много уровней символических ссылок."},
    {EFBIG, u"Файл слишком велик."},
}};

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString ofError(int error)
{
    for (const auto& [code, text] : kRussian) {
        if (code == error)
            return QString::fromUtf16(text);
    }
    return systemText(error);
}

QString inRussian(const QString& reason)
{
    QString result = reason;
    for (const auto& [code, text] : kRussian) {
        const QString english = systemText(code);
        const qsizetype at = result.indexOf(english);
        if (at < 0)
            continue;
        // The Russian texts end with a full stop; don't double one the text brings.
        qsizetype length = english.size();
        if (at + length < result.size() && result.at(at + length) == QLatin1Char('.'))
            ++length;
        result.replace(at, length, QString::fromUtf16(text));
    }
    return result;
}

}  // namespace systemreason
