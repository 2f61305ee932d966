#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemView;
class QWidget;

// A short text of what to do, drawn in the middle of a list while the list holds no row:
// the key to press, the right click, the import. The view's accessible description says
// the same while it shows. Made as a child of the view it draws in.
class EmptyListHint : public QObject {
    Q_OBJECT
public:
    // text is asked again at every paint: it may follow what the program holds.
    EmptyListHint(QAbstractItemView* view, std::function<QString()> text);

    // The text drawn now; empty while the list holds rows.
    QString shownText() const;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    std::function<QString()> m_text;
};
