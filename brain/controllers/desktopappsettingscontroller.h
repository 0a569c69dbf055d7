/*
 * Declares the Preferences dialog and the plain struct of its widgets. The struct holds only
 * pointers, which setupUi fills; the widgets themselves belong to the dialog. The controller keeps
 * the form, the borrowed tray controller, shared storage and browser settings, an installer
 * parented to itself, and two timers whose delays come from the constants below.
 */
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

class BrowserHelperInstaller;
class BrowserSettings;
class PersistentAppStateStorage;
class SystemTrayController;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the preferences dialog, built in code.
struct DesktopAppSettingsForm
{
    QVBoxLayout *verticalLayout_2 = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *generalTab = nullptr;
    QVBoxLayout *verticalLayout_6 = nullptr;
    QCheckBox *quitWhenMainWindowClosed = nullptr;
    QCheckBox *launchWhenUserLogsIn = nullptr;
    QLabel *label_3 = nullptr;
    QComboBox *ringAuthenticatorMode = nullptr;
    QWidget *browserIntegrationTab = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QLabel *label_4 = nullptr;
    QListWidget *supportedBrowserList = nullptr;
    QWidget *supportedBrowsersMac = nullptr;
    QGroupBox *customBrowserGroup = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLineEdit *customBrowserPath = nullptr;
    QToolButton *selectCustomBrowserPath = nullptr;
    QLabel *label = nullptr;
    QComboBox *customBrowserType = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// The desktop "Preferences" dialog: quitting when the main window closes, the
// ring authenticator mode, and the browser integration.
class DesktopAppSettingsController : public QDialog
{
    Q_OBJECT
public:
    // A typed custom path is saved after LocationDelayMs of quiet; browser registrations are
    // redone BrowserDelayMs after the last trigger.
    static constexpr int LocationDelayMs = 100;
    static constexpr int BrowserDelayMs = 500;

    DesktopAppSettingsController(std::shared_ptr<BrowserSettings> browserSettings,
                                 SystemTrayController *trayController, QWidget *parent = nullptr);
    ~DesktopAppSettingsController() override;

    const DesktopAppSettingsForm &form() const { return *m_form; }
    BrowserHelperInstaller *installer() const { return m_installer; }
    QTimer *locationTimer() { return &m_locationTimer; }
    QTimer *browserTimer() { return &m_browserTimer; }

public slots:
    void quitWhenMainWindowClosedToggled(bool checked);

private:
    int fillRingAuthenticatorModes();
    void loadBrowserSettings();
    void applyBrowserRegistrations();
    void chooseCustomBrowserPath();
    void browserRowChanged(QListWidgetItem *item);
    bool sharedRegistrationStillChecked(int browser) const;
    void modeChosen(int index);

    // Allocated in the constructor and deleted in the destructor.
    DesktopAppSettingsForm *m_form;
    // Not owned. The dialog's slots call it, so it must outlive the dialog.
    SystemTrayController *m_trayController;
    std::shared_ptr<PersistentAppStateStorage> m_store;
    std::shared_ptr<BrowserSettings> m_browserSettings;
    BrowserHelperInstaller *m_installer = nullptr;
    // Held by value, so each timer and any pending timeout go with the dialog.
    QTimer m_locationTimer;
    QTimer m_browserTimer;
};
