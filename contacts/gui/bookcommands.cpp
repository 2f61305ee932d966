/*
 * Commands both lists of the main window share, turning the book's results and FileErrors into
 * messages. tellRestored picks the messages by what a restore brought back, and warnNotSaved tells
 * a GroupChanged refusal apart from a failed write. restoreLastDeletion and clearDeletions wrap
 * the book's calls; on an exception they only warn, and shown is not called.
 */
#include "contacts/gui/bookcommands.h"

#include "base/fileerrortext.h"
#include "contacts/deletedstore.h"
#include "widgets/uiseam.h"

namespace {

using What = ContactBook::Restored::What;

// Says nothing for a group back under its own name, or for contacts back in their places in the
// same group; a Contacts restore can give two messages, one after the other.
void tellRestored(QWidget* parent, const ContactBook::Restored& restored)
{
    switch (restored.what) {
    case What::Nothing:
        ui::information(parent,
                        QStringLiteral("Восстанавливать нечего: удалённых групп и контактов нет. Хранятся "
                                       "последние %1 удалений, не старше %2 дней.")
                            .arg(DeletedStore::kMaxKept)
                            .arg(DeletedStore::kMaxAgeDays));
        break;
    case What::Group:
        // The name was taken meanwhile: restored.group holds the name the group got instead.
        if (restored.group != restored.deletedAs)
            ui::information(parent,
                            QStringLiteral("Группа \"%1\" восстановлена под именем \"%2\": имя \"%1\" занято.")
                                .arg(restored.deletedAs, restored.group));
        break;
    case What::Contacts:
        if (restored.laterGroup)
            ui::information(parent,
                            QStringLiteral("Группы, из которой удалены контакты, больше нет: контакты восстановлены "
                                           "в группу \"%1\", созданную позже под тем же именем.")
                                .arg(restored.group));
        if (restored.atEnd > 0)
            ui::information(parent,
                            QStringLiteral("Контактов восстановлено: %1. Из них %2 добавлены в конец группы "
                                           "\"%3\": их соседей в группе больше нет.")
                                .arg(restored.contacts)
                                .arg(restored.atEnd)
                                .arg(restored.group));
        break;
    case What::GroupMissing:
        ui::warning(parent,
                    QStringLiteral("Контакты удалены из группы \"%1\", которой больше нет. Добавьте группу "
                                   "\"%1\" и повторите восстановление.")
                        .arg(restored.group));
        break;
    case What::NotRead: break;  // the group's load has said why
    }
}

}  // namespace

namespace bookcommands {

// A GroupChanged gets its own message, which says what changed, instead of the not-saved text.
void warnNotSaved(QWidget* parent, const FileError& e)
{
    // A change refused for a file changed or gone meanwhile: nothing failed to be written.
    if (const auto* changed = dynamic_cast<const GroupChanged*>(&e)) {
        ui::warning(parent, changed->message());
        return;
    }
    ui::warning(parent, notSavedText(e));
}

void restoreLastDeletion(QWidget* parent, ContactBook& book, const std::function<void(What)>& shown)
{
    ContactBook::Restored restored;
    try {
        restored = book.restoreLastDeletion();
    } catch (const GroupChanged& e) {
        ui::warning(parent, e.message());
        return;
    } catch (const FileError& e) {
        ui::warning(parent,
                    QStringLiteral("Удалённое не восстановлено: не удаётся записать или прочитать файл \"%1\". %2")
                        .arg(e.path(), e.reason()));
        return;
    }
    // shown runs before the messages so the lists already show what came back while a message box
    // is up.
    shown(restored.what);
    tellRestored(parent, restored);
}

void clearDeletions(QWidget* parent, ContactBook& book)
{
    // Nothing is cleared unless the answer is Yes.
    if (!ui::askYesNo(parent,
                      QStringLiteral("Очистить удалённое? Удалённые группы и контакты будут стёрты, "
                                     "восстановить их будет нельзя.")))
        return;
    try {
        book.clearDeletions();
    } catch (const FileError& e) {
        ui::warning(parent, notSavedText(e));
    }
}

}  // namespace bookcommands
