#pragma once

// The searchable text of every tutorial by tutorial id, kept in
// "tutorial_index.json" in the application data folder and seeded from the
// tutorial module's resource when that copy is missing or unusable.

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class TutorialIndex : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Entry
    {
        QString contents;
        QDateTime timeStamp;
    };

    static constexpr const char *SeedPath = ":/qt/qml/VaxonTutorials/json/tutorials.json";

    // Loads the index from the user copy, or seeds it.
    explicit TutorialIndex(QObject *parent = nullptr);
    // The same with another user copy and seed.
    TutorialIndex(QString filePath, QString seedPath, QObject *parent);

    // The process-wide index, made on the first call (a child of the
    // application object).
    static TutorialIndex *instance();
    // <application data>/tutorial_index.json
    static QString defaultFilePath();

    // The ids whose contents the expression matches, in ascending id order.
    QStringList matchingTutorials(const QRegularExpression &expression) const;
    // Writes the index to the user copy.
    void sync();
    const QMap<QString, Entry> &entries() const { return m_index; }
    QString filePath() const { return m_filePath; }

    // The tutorial pages pass their texts through here; the text comes back
    // unchanged.
    Q_INVOKABLE QString str(const QString &key, const QString &data) const;

public slots:
    void refresh();

private:
    void load();
    bool loadUserCopy();
    void seed();
    void build(const QJsonObject &document);

    QString m_filePath;
    QString m_seedPath;
    // False when the user copy is there but cannot be read or replaced: it
    // is then left as it is.
    bool m_writable = true;
    QMap<QString, Entry> m_index;
};
