#pragma once

#include <QApplication>
#include <QString>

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
    // A translation file from a user folder that the start loads is recorded
    // until the first window has been drawn: when the start ends before that
    // (a damaged file can crash the first page), the next start sets the file
    // aside and takes the language from the next folder.
    void initLanguage();

    QString currentLanguage() const { return m_currentLanguage; }

    void setLanguage(const QString &language);
    void loadTranslation(const QString &language);

    // The folders searched for "vaxon_<language>.qm", in order: the user's
    // data folders first.
    static QStringList translationFolders();
    static QStringList userTranslationFolders();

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
    void recordStartTranslation(const QString &path);
    void onFirstFrame();

    BackButtonFilter m_backButtonFilter{*this};
    QTranslator *m_translator = nullptr;
    // Set from the start until the first frame: which translation is loaded
    // is recorded meanwhile.
    bool m_watchingStart = false;
    // A user's translation file that kept a start from its window and could
    // not be set aside: passed over for the rest of the run.
    QString m_refusedTranslation;
    QString m_currentLanguage = QStringLiteral("en");
    bool m_changing = false;
};
