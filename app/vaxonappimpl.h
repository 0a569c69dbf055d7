#pragma once

#include <QApplication>
#include <QString>

#include <optional>

class QTranslator;

// The program's application object: owns the one translator of the
// interface, follows the language setting, and turns the mouse's back button
// into a navigation signal for the pages.
class VaxonAppImpl : public QApplication
{
    Q_OBJECT
public:
    VaxonAppImpl(int &argc, char **argv);
    ~VaxonAppImpl() override;

    // Chooses the start language (the stored "language" value, else from the
    // system locale) and starts following the language setting. Runs once,
    // after the single-instance check, because it opens the persistent store.
    // A translation file from a user folder that the run uses is set aside
    // by the next start, which takes the language from the next folder, when
    // the run died of a crash while it was in use (a damaged file crashes the
    // first text it translates), or when the start drew its window and never
    // its first page. A start killed before its window marks nothing.
    void initLanguage();

    QString currentLanguage() const { return m_currentLanguage; }

    void setLanguage(const QString &language);
    void loadTranslation(const QString &language);

    // The folders searched for "vaxon_<language>.qm", in order: the user's
    // data folders first.
    static QStringList translationFolders();
    static QStringList userTranslationFolders();

    // A user's translation file as the program found it.
    struct UserTranslation
    {
        QString path; // clean and absolute
        qint64 size = -1;
        qint64 modified = -1; // ms since the epoch

        static UserTranslation of(const QString &path);
        // Still in a user folder, with the same size and time of change.
        bool isUnchanged() const;
    };

public slots:
    void onCurrentLanguageChanged();

signals:
    void navigateBackTriggered();
    void languageChanged();

private:
    // Watches the application's events for the back button. A filter rather
    // than an override of notify(): threads with event loops of their own
    // call notify() on the application, also while it is being destroyed,
    // and an override would be reached through a half-destroyed object.
    // Application filters see only the main thread's events.
    class BackButtonFilter : public QObject
    {
    public:
        explicit BackButtonFilter(VaxonAppImpl &app) : m_app(app) {}
        bool eventFilter(QObject *receiver, QEvent *event) override;

    private:
        VaxonAppImpl &m_app;
    };

    void setAsideTranslationOfFailedStart();
    void setAsideTranslation(const UserTranslation &file, const char *why);
    void useUserTranslation(const std::optional<UserTranslation> &file);
    void onFirstFrame();
    void endStartWatch();

    BackButtonFilter m_backButtonFilter{*this};
    QTranslator *m_translator = nullptr;
    // The user's translation file in use, if any: named by the crash note.
    std::optional<UserTranslation> m_userTranslation;
    // Set from the start until its first page (or its end): from the first
    // frame on, the start marker names the user's file in use.
    bool m_watchingStart = false;
    // A user's translation file that failed a run and could not be set
    // aside: passed over for the rest of the run.
    QString m_refusedTranslation;
    QString m_currentLanguage = QStringLiteral("en");
    bool m_changing = false;
};
