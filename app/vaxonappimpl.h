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
    void initLanguage();

    QString currentLanguage() const { return m_currentLanguage; }

    void setLanguage(const QString &language);
    void loadTranslation(const QString &language);

    // The folders searched for "vaxon_<language>.qm", in order.
    static QStringList translationFolders();

    bool notify(QObject *receiver, QEvent *event) override;

public slots:
    void onCurrentLanguageChanged();

signals:
    void navigateBackTriggered();
    void languageChanged();

private:
    QTranslator *m_translator = nullptr;
    QString m_currentLanguage = QStringLiteral("en");
    bool m_changing = false;
};
