#include "widgets/uiseam.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>

#include <cmath>

namespace {

// Whether the text holds a run of characters without a blank longer than a box may be
// wide (a long group name in a file's path).
bool hasLongRun(const QString& text)
{
    constexpr int kRun = 32;
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kRun)
            return true;
    }
    return false;
}

// A box's text that holds such a run is shown in a read-only text field that wraps
// anywhere, in place of the box's label (which keeps the text, hidden): the text is
// exactly what was given, when read aloud or copied, and the box stays within the
// screen instead of growing past it.
void wrapAnywhere(QMessageBox* box, const QString& text)
{
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!label || !grid)
        return;
    auto* shown = new QTextEdit(box);
    shown->setObjectName(QStringLiteral("messageText"));
    shown->setReadOnly(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    shown->setFrameShape(QFrame::NoFrame);
    shown->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    shown->viewport()->setAutoFillBackground(false);
    shown->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shown->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shown->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    shown->setPlainText(text);
    shown->setAccessibleName(text);
    // As wide as a box's text may grow before Qt's own box wraps it, and as high as the
    // wrapped text.
    constexpr int kWidth = 400;
    shown->document()->setDocumentMargin(0);
    shown->document()->setTextWidth(kWidth);
    shown->setFixedSize(kWidth, int(std::ceil(shown->document()->size().height())));
    delete grid->replaceWidget(label, shown);  // the label's layout item is ours now
    label->hide();
}

class RealBackend final : public UiBackend {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, const Buttons& buttons) override
    {
        const std::unique_ptr<QMessageBox> box = ui::makeMessageBox(parent, icon, caption, text, buttons);
        return QMessageBox::StandardButton(box->exec());
    }

    int execDialog(QDialog* dialog) override { return dialog->exec(); }

    QString openFileName(QWidget* parent, const QString& title, const QString& startFile,
                         const QStringList& filters) override
    {
        const std::unique_ptr<QFileDialog> chooser = ui::makeFileChooser(parent, title, startFile, filters);
        if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty())
            return {};
        return chooser->selectedFiles().constFirst();
    }

    QString saveFileName(QWidget* parent, const QString& title, const QString& startFile,
                         const QStringList& filters) override
    {
        const std::unique_ptr<QFileDialog> chooser = ui::makeFileChooser(parent, title, startFile, filters);
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        chooser->setDefaultSuffix(QStringLiteral("csv"));
        if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty())
            return {};
        return chooser->selectedFiles().constFirst();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Qt's own chooser: each column but the name as wide as its title and the widest text it
// shows, the name taking the rest. Run again whenever a folder has been read.
void fitColumns(QTreeView* view)
{
    QHeaderView* header = view->header();
    for (int column = 1; column < header->count(); ++column)
        view->resizeColumnToContents(column);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

RealBackend g_real;
UiBackend* g_backend = &g_real;

}  // namespace

namespace ui {

void setBackend(UiBackend* backend) { g_backend = backend ? backend : &g_real; }

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                            const QString& text, const UiBackend::Buttons& buttons)
{
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), buttons.buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (hasLongRun(text))
        wrapAnywhere(box.get(), text);
    for (auto it = buttons.texts.cbegin(); it != buttons.texts.cend(); ++it) {
        if (QAbstractButton* b = box->button(it.key()))
            b->setText(it.value());
    }
    if (buttons.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(buttons.defaultButton);
    if (buttons.escapeButton != QMessageBox::NoButton)
        box->setEscapeButton(buttons.escapeButton);
    return box;
}

void warning(QWidget* parent, const QString& text)
{
    g_backend->message(parent, QMessageBox::Warning, kTitle, text, {});
}

void information(QWidget* parent, const QString& text)
{
    g_backend->message(parent, QMessageBox::Information, kTitle, text, {});
}

void error(QWidget* parent, const QString& text)
{
    g_backend->message(parent, QMessageBox::Critical, kTitle, text, {});
}

bool askYesNo(QWidget* parent, const QString& text)
{
    return ask(parent, text, {QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {}}) == QMessageBox::Yes;
}

QMessageBox::StandardButton tell(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 const UiBackend::Buttons& buttons)
{
    return g_backend->message(parent, icon, kTitle, text, buttons);
}

QMessageBox::StandardButton ask(QWidget* parent, const QString& text, const UiBackend::Buttons& buttons)
{
    return g_backend->message(parent, QMessageBox::Question, kTitle, text, buttons);
}

int exec(QDialog* dialog) { return g_backend->execDialog(dialog); }

QStringList csvFilters() { return {QStringLiteral("Файлы CSV (*.csv *.txt)"), QStringLiteral("Все файлы (*)")}; }

std::unique_ptr<QFileDialog> makeFileChooser(QWidget* parent, const QString& title, const QString& startFile,
                                             const QStringList& filters)
{
    auto chooser = std::make_unique<QFileDialog>(parent, title, startFile);
    chooser->setFileMode(QFileDialog::AnyFile);  // the file need not exist
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    chooser->setOption(QFileDialog::DontConfirmOverwrite);
    chooser->setNameFilters(filters);
    if (!filters.isEmpty())
        chooser->selectNameFilter(filters.constFirst());
    if (!startFile.isEmpty())
        chooser->selectFile(startFile);
    // Only Qt's own chooser has these; the desktop's sizes its columns itself.
    auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = chooser->findChild<QFileSystemModel*>();
    if (view && model) {
        QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] { fitColumns(view); });
        fitColumns(view);
        // Room for the Russian titles beside the names.
        chooser->resize(chooser->size().expandedTo(QSize(760, 460)));
    }
    return chooser;
}

QString openFileName(QWidget* parent, const QString& title, const QString& startFile, const QStringList& filters)
{
    return g_backend->openFileName(parent, title, startFile, filters);
}

QString saveFileName(QWidget* parent, const QString& title, const QString& startFile, const QStringList& filters)
{
    return g_backend->saveFileName(parent, title, startFile, filters);
}

bool openUrl(const QUrl& url) { return g_backend->openUrl(url); }

}  // namespace ui
