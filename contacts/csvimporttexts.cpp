// The texts of the import: its questions and what it tells.
#include "base/codepage.h"
#include "base/phonekey.h"
#include "contacts/csvimport.h"

namespace csvimport {

// Fills in the number of contacts added and then the number of lines skipped, in that order.
QString doneText(qsizetype imported, qsizetype skipped)
{
    return QStringLiteral("Успешно выполнено!\nИмпортировано строк: %1, пропущено: %2.").arg(imported).arg(skipped);
}

QString badLinesQuestion(const Reading& reading)
{
    // Turns the numbers of the first bad lines into a comma-separated list. For example, with
    // badLines 12 and firstBadLines {3, 8}, the list reads "3, 8 и другие", because more lines are
    // bad than are listed.
    QStringList numbers;
    for (const qsizetype line : reading.firstBadLines)
        numbers.append(QString::number(line));
    QString named = numbers.join(QStringLiteral(", "));
    if (reading.badLines > reading.firstBadLines.size())
        named += QStringLiteral(" и другие");
    // %1 is the number of bad lines, %2 is every line read, and %3 is the list built above.
    return QStringLiteral(
               "Файл прочитан как UTF-8, но в строках (%1 из %2: %3) есть байты, которые не читаются "
               "в этой кодировке. Пропустить эти строки или импортировать их, заменив такие байты знаком «?»?")
        .arg(reading.badLines)
        .arg(reading.lines)
        .arg(named);
}

QString unkeptQuestion(qsizetype holding, qsizetype total, const QString& named)
{
    return QStringLiteral(
               "Контактов с символами, которых нет в кодировке Windows-1251: %1 из %2 "
               "(%3). В файле группы каждый такой символ станет знаком «?». "
               "Продолжить импорт?")
        .arg(holding)
        .arg(total)
        .arg(named);
}

QString doubtfulQuestion(const DoubtfulLines& lines)
{
    // Only the kinds with a nonzero count get a clause, and the clauses are joined with a
    // semicolon and a line break.
    QStringList parts;
    if (lines.repeats > 0)
        parts.append(QStringLiteral("номер повторяет записанный в группе или выше в файле: %1").arg(lines.repeats));
    if (lines.unusable > 0)
        parts.append(QStringLiteral("нет номера (пусто или меньше %1 цифр): %2")
                         .arg(phonekey::kUsableDigits)
                         .arg(lines.unusable));
    if (lines.notPhones > 0)
        parts.append(QStringLiteral("в поле телефона буквы или разделитель, это не номер: %1 "
                                    "(такие строки не импортируются никогда)")
                         .arg(lines.notPhones));
    // firstNamed holds at most kNamedLines entries, so a larger total means some lines go unnamed;
    // for example, 30 doubtful lines with 10 named get the closing "и другие".
    QString named = lines.firstNamed.join(QStringLiteral("\n"));
    if (lines.total() > lines.firstNamed.size())
        named += QStringLiteral("\nи другие");
    // Calling arg with two strings fills both places in one pass, so a "%1" typed inside a name is
    // not replaced again.
    return QStringLiteral(
               "Не все строки файла стоит импортировать.\n%1.\n\n%2\n\n"
               "Пропустить эти строки, импортировать все или отменить импорт?")
        .arg(parts.join(QStringLiteral(";\n")), named);
}

QString encodingQuestion(const Reading& reading)
{
    constexpr qsizetype kShown = 80;
    // Takes 4 * kShown bytes because a UTF-8 character takes up to four bytes, so both decodings
    // can still give kShown characters before each is cut.
    const QByteArray line = reading.sampleLine.left(4 * kShown);
    const QString utf8 = QString::fromUtf8(line).left(kShown);
    const QString cp1251 = codepage::toUnicode(line).left(kShown);
    return QStringLiteral(
               "Не удаётся определить кодировку файла: в %1 из %2 строк есть байты, которые не читаются "
               "как UTF-8, а другие строки записаны в UTF-8.\n\nСтрока файла в UTF-8:\n%3\n\n"
               "Та же строка в Windows-1251:\n%4\n\nВ какой кодировке читать файл?")
        .arg(reading.badLines)
        .arg(reading.lines)
        .arg(utf8, cp1251);
}

QString utf32Text()
{
    return QStringLiteral(
        "Файл записан в кодировке UTF-32, которую импорт не читает. Ничего не импортировано. "
        "Сохраните файл в UTF-8, UTF-16 или Windows-1251 и повторите импорт.");
}

QString noContactsText(qsizetype skipped)
{
    return QStringLiteral("В файле не найдено ни одного контакта: ничего не импортировано (пропущено строк: %1).")
        .arg(skipped);
}

}  // namespace csvimport
