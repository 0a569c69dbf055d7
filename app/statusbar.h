#pragma once

#include <QObject>

// The look of the system status bar for the pages. The desktop has no status
// bar of the system to colour: the theme is only kept for the pages to read.
class StatusBar : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Theme theme READ theme WRITE setTheme NOTIFY themeChanged)
public:
    enum Theme { Light = 0, Dark = 1 };
    Q_ENUM(Theme)

    explicit StatusBar(QObject *parent = nullptr) : QObject(parent) {}
    Theme theme() const { return m_theme; }
    void setTheme(Theme theme)
    {
        if (theme == m_theme)
            return;
        m_theme = theme;
        emit themeChanged();
    }

signals:
    void themeChanged();

private:
    Theme m_theme = Light;
};
