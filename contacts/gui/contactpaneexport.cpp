// The contact list's export of the shown group to CSV, and the CSV file dropped on it.
#include "contacts/gui/contactpane.h"

#include "base/fileerrortext.h"
#include "base/fileio.h"
#include "contacts/contactbook.h"
#include "contacts/csvexport.h"
#include "widgets/uiseam.h"

#include <QAction>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <functional>
#include <utility>

namespace {

// The file a drop brings for the import: one local file named *.csv, *.txt, *.xlsx or *.ods (as the
// import's chooser shows them) that is no folder; empty for anything else.
QString droppedCsv(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    QString path = url.toLocalFile();
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const QStringList taken{QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("xlsx"),
                            QStringLiteral("ods")};
    if (!taken.contains(suffix) || info.isDir())
        return {};
    return path;
}

// Takes the drags and drops of a list's viewport from the list: a CSV file is accepted
// while `open` allows it and, once dropped, handed to `open` after the drop has ended;
// anything else is refused.
class CsvDrop : public QObject {
public:
    CsvDrop(QWidget* viewport, std::function<bool()> allowed, std::function<void(const QString&)> open)
        : QObject(viewport)
        , m_allowed(std::move(allowed))
        , m_open(std::move(open))
    {
        viewport->setAcceptDrops(true);
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_allowed() && !droppedCsv(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = droppedCsv(drop->mimeData());
            if (!m_allowed() || path.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The import's window is modal: it opens once the drop is over, so the program
            // the file came from isn't kept waiting for the drop's end.
            QTimer::singleShot(0, this, [this, path] { m_open(path); });
            return true;
        }
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<bool()> m_allowed;
    std::function<void(const QString&)> m_open;
};

}  // namespace

void ContactPane::buildExportAndDrop()
{
    // A key anywhere in the window; the frame puts the command in the group list's menu.
    auto* exportAction = new QAction(QStringLiteral("Экспорт в CSV…"), m_window);
    exportAction->setObjectName(QStringLiteral("exportCsv"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAction->setShortcutContext(Qt::WindowShortcut);
    connect(exportAction, &QAction::triggered, this, &ContactPane::exportClick);
    m_window->addAction(exportAction);

    // While a group is shown: there the import has a group to go to.
    new CsvDrop(
        Base->viewport(), [this] { return !m_book.shownGroup().isEmpty() && !dialogOpen(); },
        [this](const QString& path) {
            if (!m_book.shownGroup().isEmpty() && !dialogOpen())
                Q_EMIT importFileRequested(path);
        });
}

void ContactPane::exportClick()
{
    const QString group = m_book.shownGroup();
    if (group.isEmpty() || group != m_book.selectedGroup()) {
        ui::warning(m_window, QStringLiteral("Сначала выберите группу контактов."));
        return;
    }
    // A folder that is there: the last one used, else Documents, else home (a chooser
    // started in a missing folder leads to a save that fails).
    QString folder = QDir::homePath();
    for (const QString& candidate :
         {m_exportFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            folder = candidate;
            break;
        }
    }
    const QString path = ui::saveFileName(m_window, QStringLiteral("Экспорт группы «%1» в CSV").arg(group),
                                          QDir(folder).filePath(group + QStringLiteral(".csv")));
    if (path.isEmpty())
        return;
    if (fileio::exists(path)
        && !ui::askYesNo(m_window,
                         QStringLiteral("Файл \"%1\" уже есть. Заменить его?").arg(QDir::toNativeSeparators(path))))
        return;
    const csvexport::Result result = csvexport::exportShownGroup(m_book, path);
    switch (result.outcome) {
    case csvexport::Result::Outcome::Written:
        m_exportFolder = QFileInfo(path).absolutePath();
        ui::information(m_window, csvexport::doneText(result.exported, path));
        break;
    case csvexport::Result::Outcome::NoGroup:
        ui::warning(m_window, QStringLiteral("Сначала выберите группу контактов."));
        break;
    case csvexport::Result::Outcome::GroupGone: ui::warning(m_window, result.error->reason()); break;
    case csvexport::Result::Outcome::InContactsFolder: ui::warning(m_window, csvexport::inContactsFolderText()); break;
    case csvexport::Result::Outcome::NotWritten: ui::warning(m_window, cannotCreateText(*result.error)); break;
    }
}
