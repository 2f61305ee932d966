#pragma once

#include "contacts/contact.h"

#include <QString>

// The contacts the fault writer saves: `count` of them, told apart by `tag`, with
// Cyrillic names so that the code page is on the way too.
inline ContactList faultContacts(int count, const QString& tag)
{
    ContactList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("+7900%1%2").arg(tag).arg(i, 7, 10, QLatin1Char('0')),
                     QStringLiteral("Контакт %1 номер %2").arg(tag).arg(i), i % 3 == 0});
    return list;
}
