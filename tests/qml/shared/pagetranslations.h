#pragma once

// Installs the app's built catalogue of a language ("" or "en": none) and
// re-translates the engine's texts, as the shell does on a language change.

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QTranslator>

class PageTranslations : public QObject
{
    Q_OBJECT

public:
    explicit PageTranslations(QQmlEngine *engine) : QObject(engine), m_engine(engine) {}
    Q_INVOKABLE bool setLanguage(const QString &language)
    {
        QCoreApplication::removeTranslator(&m_translator);
        bool loaded = true;
        if (!language.isEmpty() && language != QLatin1String("en")) {
            loaded = m_translator.load(QStringLiteral("vaxon_") + language, QStringLiteral(VAXON_APP_QM_DIR));
            if (loaded)
                QCoreApplication::installTranslator(&m_translator);
        }
        m_engine->retranslate();
        return loaded;
    }

private:
    QQmlEngine *m_engine;
    QTranslator m_translator;
};
