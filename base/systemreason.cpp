/*
 * Turns an errno value into a sentence for the user. A fixed table of Russian texts for common
 * file, memory and network failures is searched first. Any code the table lacks gets the system's
 * own message instead. Nothing is kept between calls.
 */
#include "base/systemreason.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace systemreason {
namespace {

// Pairs of errno code and text. The lookup takes the first pair whose code matches.
constexpr std::array<std::pair<int, const char16_t*>, 32> kRussian = {{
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
    {EIO, u"Ошибка ввода-вывода."},
    {EBUSY, u"Устройство или ресурс занят."},
    {ETXTBSY, u"Файл занят."},
    {EMFILE, u"Слишком много открытых файлов."},
    {ENFILE, u"Слишком много открытых файлов в системе."},
    {ENOMEM, u"Не хватает памяти."},
    {EINVAL, u"Недопустимый аргумент."},
    {EAGAIN, u"Ресурс временно недоступен."},
    {EINTR, u"Вызов прерван."},
    {ENXIO, u"Нет такого устройства или адреса."},
    {ENOBUFS, u"Не хватает места в буферах."},
    {EADDRINUSE, u"Адрес уже используется."},
    {EADDRNOTAVAIL, u"Адрес недоступен."},
    {ECONNREFUSED, u"Соединение отклонено."},
    {ECONNRESET, u"Соединение сброшено."},
    {ETIMEDOUT, u"Время ожидания истекло."},
    {ENETUNREACH, u"Сеть недоступна."},
    {EHOSTUNREACH, u"Узел недоступен."},
    {EPIPE, u"Канал разорван."},
}};

// strerror's text is in the locale's encoding, so it is decoded with fromLocal8Bit.
QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString ofError(int error)
{
    // A linear scan: ENOSPC yields its Russian sentence, while EOPNOTSUPP, absent from the table,
    // falls through to systemText.
    for (const auto& [code, text] : kRussian) {
        if (code == error)
            return QString::fromUtf16(text);
    }
    return systemText(error);
}

}  // namespace systemreason
