// The reports area's window on files and process-wide objects that QML
// cannot reach: the tutorial index file and the process-wide index.
#include "models/tutorialindex.h"
#include "qmltestsetup.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>

#include <memory>

namespace {

class ReportsProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Writes the user copy of the tutorial index; an empty text removes it.
    Q_INVOKABLE void writeIndexFile(const QString &text) const
    {
        QFile file(TutorialIndex::defaultFilePath());
        if (text.isEmpty()) {
            file.remove();
            return;
        }
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    Q_INVOKABLE QString readIndexFile() const
    {
        QFile file(TutorialIndex::defaultFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A new index over the user copy and the tutorial module's seed:
    // {ids: [...], stamps: {id: seconds}, contents: {id: text}}.
    Q_INVOKABLE QVariantMap loadIndex()
    {
        m_index = std::make_unique<TutorialIndex>();
        return describe(*m_index);
    }

    // Writes the index loaded last.
    Q_INVOKABLE void syncIndex() const
    {
        if (m_index)
            m_index->sync();
    }

    // Makes the process-wide index (the search's) from this user copy.
    Q_INVOKABLE QVariantMap useProcessIndex(const QString &text)
    {
        writeIndexFile(text);
        TutorialIndex *index = TutorialIndex::instance();
        return index ? describe(*index) : QVariantMap();
    }

private:
    static QVariantMap describe(const TutorialIndex &index)
    {
        QStringList ids;
        QVariantMap stamps;
        QVariantMap contents;
        for (auto entry = index.entries().cbegin(); entry != index.entries().cend(); ++entry) {
            ids << entry.key();
            stamps.insert(entry.key(), entry->timeStamp.toSecsSinceEpoch());
            contents.insert(entry.key(), entry->contents);
        }
        return {{QStringLiteral("ids"), ids}, {QStringLiteral("stamps"), stamps}, {QStringLiteral("contents"), contents}};
    }

    std::unique_ptr<TutorialIndex> m_index;
};

void setUpReportsProbe(QQmlEngine *engine)
{
    engine->rootContext()->setContextProperty(QStringLiteral("reportsProbe"), new ReportsProbe(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpReportsProbe);

#include "reportsprobe.moc"
