#include "contacts/gui/importquestions.h"

#include "base/fileerrortext.h"
#include "contacts/gui/csvimportdialog.h"
#include "widgets/uiseam.h"

namespace importquestions {

csvimport::Questions asked(QWidget* parent)
{
    csvimport::Questions questions;
    questions.encoding = [parent](const csvimport::Reading& reading) -> std::optional<csvimport::Encoding> {
        // Cancel by Enter: a wrong guess would store every name garbled.
        const UiBackend::Buttons buttons{
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Cancel,
            {{QMessageBox::Yes, CsvImportDialog::utf8Text()}, {QMessageBox::No, CsvImportDialog::cp1251Text()}}};
        switch (ui::ask(parent, csvimport::encodingQuestion(reading), buttons)) {
        case QMessageBox::Yes: return csvimport::Encoding::Utf8;
        case QMessageBox::No: return csvimport::Encoding::Windows1251;
        default: return std::nullopt;
        }
    };
    questions.badLines = [parent](const csvimport::Reading& reading) -> std::optional<csvimport::BadLines> {
        // Cancel by Enter: neither way of going on is the user's choice by default.
        const UiBackend::Buttons buttons{QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Cancel,
                                         {{QMessageBox::Yes, CsvImportDialog::skipLinesText()},
                                          {QMessageBox::No, CsvImportDialog::replaceBytesText()}}};
        switch (ui::ask(parent, csvimport::badLinesQuestion(reading), buttons)) {
        case QMessageBox::Yes: return csvimport::BadLines::Skip;
        case QMessageBox::No: return csvimport::BadLines::Replace;
        default: return std::nullopt;
        }
    };
    questions.unkept = [parent](qsizetype holding, qsizetype total, const QString& named) {
        // A group file holds Windows-1251: the user hears of the characters it lacks, and
        // they turn into "?" only when the user says so.
        return ui::askYesNo(parent, csvimport::unkeptQuestion(holding, total, named));
    };
    questions.doubtful = [parent](const csvimport::DoubtfulLines& lines) -> std::optional<csvimport::Doubtful> {
        // Skipping is the default: a repeated number would cost a second SMS, and a line
        // with no number would be a contact no message reaches.
        const UiBackend::Buttons buttons{QMessageBox::Ignore | QMessageBox::Yes | QMessageBox::Cancel,
                                         QMessageBox::Ignore,
                                         {{QMessageBox::Ignore, CsvImportDialog::skipDoubtfulText()},
                                          {QMessageBox::Yes, CsvImportDialog::importAllText()}}};
        switch (ui::ask(parent, csvimport::doubtfulQuestion(lines), buttons)) {
        case QMessageBox::Ignore: return csvimport::Doubtful::Skip;
        case QMessageBox::Yes: return csvimport::Doubtful::ImportAll;
        default: return std::nullopt;
        }
    };

    return questions;
}

void tell(QWidget* dialog, const csvimport::Result& result)
{
    switch (result.outcome) {
    case csvimport::Result::Outcome::Imported:
        ui::information(dialog, csvimport::doneText(result.imported, result.skipped));
        break;
    case csvimport::Result::Outcome::NoGroup: ui::warning(dialog, CsvImportDialog::chooseGroupText()); break;
    case csvimport::Result::Outcome::GroupChanged:
        // Another program changed the group's file: the list shows it as it is now.
        ui::warning(dialog->parentWidget(), result.error ? result.error->reason() : CsvImportDialog::chooseGroupText());
        break;
    case csvimport::Result::Outcome::CannotRead: ui::error(dialog, cannotOpenText(*result.error)); break;
    case csvimport::Result::Outcome::Utf32: ui::error(dialog, csvimport::utf32Text()); break;
    case csvimport::Result::Outcome::NoContacts: ui::warning(dialog, csvimport::noContactsText(result.skipped)); break;
    case csvimport::Result::Outcome::NotSaved:
        // The list shows what the file holds again.
        ui::warning(dialog->parentWidget(), notSavedText(*result.error));
        break;
    case csvimport::Result::Outcome::Cancelled: break;
    }
}

}  // namespace importquestions
