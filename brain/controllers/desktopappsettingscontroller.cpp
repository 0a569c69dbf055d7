/*
 * Builds and runs the Preferences dialog. DesktopAppSettingsForm creates the widgets in code and
 * sets their texts. The controller fills them from the persisted app state, the tray controller
 * and BrowserSettings, and only then connects their signals, so loading writes nothing back. Every
 * change takes effect at once. The quit option is saved and applied, a chosen authenticator mode
 * goes to the tray controller, and browser registration goes through BrowserHelperInstaller,
 * partly through two single-shot timers that debounce typing and batch re-registration. OK only
 * closes the dialog.
 */
#include "controllers/desktopappsettingscontroller.h"

#include "browser/browserhelperinstaller.h"
#include "browser/browsersettings.h"
#include "constants.h"
#include "controllers/systemtraycontroller.h"
#include "logging.h"
#include "persistentappstatestorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpacerItem>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

void DesktopAppSettingsForm::setupUi(QDialog *dialog)
{
    // A name set before setupUi is kept; the default matches the context retranslateUi translates
    // under.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("DesktopAppSettingsController"));
    dialog->resize(473, 548);
    verticalLayout_2 = new QVBoxLayout(dialog);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    // Tab pages start without a parent; addTab reparents them into the tab widget, so the dialog
    // owns them.
    generalTab = new QWidget();
    generalTab->setObjectName(QStringLiteral("generalTab"));
    verticalLayout_6 = new QVBoxLayout(generalTab);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    quitWhenMainWindowClosed = new QCheckBox(generalTab);
    quitWhenMainWindowClosed->setObjectName(QStringLiteral("quitWhenMainWindowClosed"));
    verticalLayout_6->addWidget(quitWhenMainWindowClosed);
    launchWhenUserLogsIn = new QCheckBox(generalTab);
    launchWhenUserLogsIn->setObjectName(QStringLiteral("launchWhenUserLogsIn"));
    verticalLayout_6->addWidget(launchWhenUserLogsIn);
    label_3 = new QLabel(generalTab);
    label_3->setObjectName(QStringLiteral("label_3"));
    verticalLayout_6->addWidget(label_3);
    ringAuthenticatorMode = new QComboBox(generalTab);
    ringAuthenticatorMode->setObjectName(QStringLiteral("ringAuthenticatorMode"));
    verticalLayout_6->addWidget(ringAuthenticatorMode);
    verticalLayout_6->addItem(new QSpacerItem(20, 387, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(generalTab, QString());

    browserIntegrationTab = new QWidget();
    browserIntegrationTab->setObjectName(QStringLiteral("browserIntegrationTab"));
    verticalLayout_3 = new QVBoxLayout(browserIntegrationTab);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    label_4 = new QLabel(browserIntegrationTab);
    label_4->setObjectName(QStringLiteral("label_4"));
    verticalLayout_3->addWidget(label_4);
    supportedBrowserList = new QListWidget(browserIntegrationTab);
    supportedBrowserList->setObjectName(QStringLiteral("supportedBrowserList"));
    verticalLayout_3->addWidget(supportedBrowserList);
    // This placeholder is hidden again by loadBrowserSettings, which shows the list instead.
    supportedBrowsersMac = new QWidget(browserIntegrationTab);
    supportedBrowsersMac->setObjectName(QStringLiteral("supportedBrowsersMac"));
    verticalLayout_3->addWidget(supportedBrowsersMac);
    customBrowserGroup = new QGroupBox(browserIntegrationTab);
    customBrowserGroup->setObjectName(QStringLiteral("customBrowserGroup"));
    verticalLayout_4 = new QVBoxLayout(customBrowserGroup);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    customBrowserPath = new QLineEdit(customBrowserGroup);
    customBrowserPath->setObjectName(QStringLiteral("customBrowserPath"));
    horizontalLayout_2->addWidget(customBrowserPath);
    selectCustomBrowserPath = new QToolButton(customBrowserGroup);
    selectCustomBrowserPath->setObjectName(QStringLiteral("selectCustomBrowserPath"));
    horizontalLayout_2->addWidget(selectCustomBrowserPath);
    verticalLayout_4->addLayout(horizontalLayout_2);
    label = new QLabel(customBrowserGroup);
    label->setObjectName(QStringLiteral("label"));
    verticalLayout_4->addWidget(label);
    customBrowserType = new QComboBox(customBrowserGroup);
    customBrowserType->setObjectName(QStringLiteral("customBrowserType"));
    verticalLayout_4->addWidget(customBrowserType);
    verticalLayout_3->addWidget(customBrowserGroup);
    tabWidget->addTab(browserIntegrationTab, QString());

    verticalLayout->addWidget(tabWidget);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);
    verticalLayout_2->addLayout(verticalLayout);

    // Texts are set only once every widget exists, since retranslateUi writes to all of them. The
    // dialog then opens on the browser integration tab (index 1).
    retranslateUi(dialog);
    tabWidget->setCurrentIndex(1);
    // Connects slots named on_<object>_<signal> by the object names set above; the controller
    // makes its own connections by hand.
    QMetaObject::connectSlotsByName(dialog);
}

void DesktopAppSettingsForm::retranslateUi(QDialog *dialog)
{
    const char *context = "DesktopAppSettingsController";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Preferences"));
    quitWhenMainWindowClosed->setText(QCoreApplication::translate(context, "Quit when main window is closed"));
    launchWhenUserLogsIn->setText(QCoreApplication::translate(context, "Launch when user logs in"));
    label_3->setText(QCoreApplication::translate(context, "Ring authenticator mode:"));
    tabWidget->setTabText(tabWidget->indexOf(generalTab), QCoreApplication::translate(context, "General"));
    label_4->setText(QCoreApplication::translate(context, "Enable for browsers:"));
    customBrowserGroup->setTitle(QCoreApplication::translate(context, "Custom Browser"));
    selectCustomBrowserPath->setText(QCoreApplication::translate(context, "..."));
    label->setText(QCoreApplication::translate(context, "Custom browser type:"));
    tabWidget->setTabText(tabWidget->indexOf(browserIntegrationTab),
                          QCoreApplication::translate(context, "Browser integration"));
}

DesktopAppSettingsController::DesktopAppSettingsController(std::shared_ptr<BrowserSettings> browserSettings,
                                                           SystemTrayController *trayController, QWidget *parent)
    : QDialog(parent)
    , m_form(new DesktopAppSettingsForm)
    , m_trayController(trayController)
    , m_browserSettings(std::move(browserSettings))
{
    m_form->setupUi(this);
    m_store = PersistentAppStateStorage::instance();

    const bool quitOnClose =
        m_store->queryVariant(Constants::StoreKeys::QuitOnClose, Constants::StoreDefaults::QuitOnClose).toBool();
    m_form->quitWhenMainWindowClosed->setChecked(quitOnClose);
    // Without a system tray the box is disabled, but its stored value is still applied to the
    // application just below.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_form->quitWhenMainWindowClosed->setEnabled(false);
    QGuiApplication::setQuitOnLastWindowClosed(m_form->quitWhenMainWindowClosed->isChecked());

    // Connected only after the stored state is shown, so the initial setChecked does not save it
    // again.
    connect(m_form->quitWhenMainWindowClosed, &QCheckBox::toggled, this,
            &DesktopAppSettingsController::quitWhenMainWindowClosedToggled);
    // Any button of the box accepts. Settings are already applied as they change, so there is
    // nothing to commit.
    connect(m_form->buttonBox, &QDialogButtonBox::clicked, this, &QDialog::accept);

    // The combo is filled and its row chosen before currentIndexChanged is connected. Otherwise,
    // adding the first item and setting the row would call modeChosen, push the unchanged mode
    // back to the tray controller and restart the browser timer.
    const int selected = fillRingAuthenticatorModes();
    // loadBrowserSettings reads browser names and enabled states from the installer, so the
    // installer is created first. As a child of the dialog, it is deleted with it.
    m_installer = new BrowserHelperInstaller(m_browserSettings, this);
    loadBrowserSettings();
    m_form->ringAuthenticatorMode->setCurrentIndex(selected);
    connect(m_form->ringAuthenticatorMode, &QComboBox::currentIndexChanged, this,
            &DesktopAppSettingsController::modeChosen);
}

DesktopAppSettingsController::~DesktopAppSettingsController()
{
    // Only the form struct is freed; its widgets belong to the dialog's object tree and go with
    // it.
    delete m_form;
}

void DesktopAppSettingsController::quitWhenMainWindowClosedToggled(bool checked)
{
    m_store->saveVariant(Constants::StoreKeys::QuitOnClose, checked);
    QGuiApplication::setQuitOnLastWindowClosed(checked);
}

int DesktopAppSettingsController::fillRingAuthenticatorModes()
{
    using Mode = SystemTrayController::ProxyMode;
    QComboBox *combo = m_form->ringAuthenticatorMode;
    const QList<Mode> offered = m_trayController->availableProxyModes();
    const Mode current = m_trayController->proxyMode();
    // Each row shows the mode's name and keeps the mode under Qt::UserRole, where modeChosen reads
    // it back. The lambda returns the new row.
    const auto addRow = [combo](Mode mode) {
        combo->addItem(SystemTrayController::proxyModeName(mode), QVariant::fromValue(mode));
        return combo->count() - 1;
    };

    // The rows are the offered modes in their given order, then a stored mode that is no longer
    // offered, then None last. Example: offered A and B with C stored gives A, B, C (marked),
    // None, and the function returns 2. With None stored it gives A, B, None and returns 2. Each
    // branch sets selected, so a real row is returned.
    int selected = -1;
    for (const Mode mode : offered) {
        const int row = addRow(mode);
        if (mode == current)
            selected = row;
    }
    if (current != SystemTrayController::None) {
        if (!offered.contains(current)) {
            // A stored mode that is no longer offered stays visible, marked.
            selected = addRow(current);
            combo->setItemIcon(selected, QIcon(QStringLiteral(":/resources/icons/icon-remove.svg")));
        }
        addRow(SystemTrayController::None);
    } else {
        selected = addRow(SystemTrayController::None);
    }
    return selected;
}

void DesktopAppSettingsController::modeChosen(int index)
{
    // addItem stored the mode under Qt::UserRole; a variant of another type is converted so that
    // value() reads a mode.
    QVariant data = m_form->ringAuthenticatorMode->itemData(index, Qt::UserRole);
    if (data.metaType() != QMetaType::fromType<SystemTrayController::ProxyMode>())
        data.convert(QMetaType::fromType<SystemTrayController::ProxyMode>());
    m_trayController->setProxyMode(data.value<SystemTrayController::ProxyMode>());
    // Registrations depend on whether the mode is a browser mode, so they are redone after
    // BrowserDelayMs.
    m_browserTimer.start();
}

void DesktopAppSettingsController::loadBrowserSettings()
{
    // Path, type and check states are all set before their signals are connected below, so showing
    // them neither writes BrowserSettings nor calls the installer.
    m_form->customBrowserPath->setText(m_browserSettings->customBrowserLocation());

    QStringList names;
    // The code below treats a list row and a browser index as the same number, as the type combo
    // does with customBrowserType.
    for (int browser = BrowserSettings::FIRST_SUPPORTED; browser < BrowserSettings::MAX_SUPPORTED; ++browser)
        names.append(m_installer->browserName(browser));

    m_form->customBrowserType->addItems(names);
    m_form->customBrowserType->setCurrentIndex(int(m_browserSettings->customBrowserType()));

    m_form->supportedBrowserList->addItems(names);
    m_form->supportedBrowsersMac->hide();
    m_form->supportedBrowserList->show();
    for (int row = 0; row < names.size(); ++row) {
        QListWidgetItem *item = m_form->supportedBrowserList->item(row);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Each row becomes checkable and mirrors the installer's current state. The browser index
        // is kept under Qt::UserRole for browserRowChanged.
        item->setCheckState(m_installer->isBrowserEnabled(row) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, row);
    }

    // Each edit restarts this single-shot timer, so the location is saved once typing pauses for
    // LocationDelayMs; each save then restarts the browser timer. Example: three keystrokes 50 ms
    // apart save once, 100 ms after the last one, and registrations follow 500 ms later.
    m_locationTimer.setSingleShot(true);
    m_locationTimer.setInterval(LocationDelayMs);
    m_locationTimer.setObjectName(QStringLiteral("customBrowserLocationTimer"));
    connect(&m_locationTimer, &QTimer::timeout, this, [this] {
        m_browserSettings->setCustomBrowserLocation(m_form->customBrowserPath->text());
        m_browserTimer.start();
    });
    // Restarted by location saves and by mode changes, so a burst of them leads to a single
    // applyBrowserRegistrations.
    m_browserTimer.setSingleShot(true);
    m_browserTimer.setInterval(BrowserDelayMs);
    m_browserTimer.setObjectName(QStringLiteral("browserRegistrationTimer"));
    connect(&m_browserTimer, &QTimer::timeout, this, &DesktopAppSettingsController::applyBrowserRegistrations);

    connect(m_form->customBrowserPath, &QLineEdit::textChanged, this, [this] { m_locationTimer.start(); });
    // The type index goes straight to BrowserSettings, with no delay and no re-registration.
    connect(m_form->customBrowserType, &QComboBox::currentIndexChanged, m_browserSettings.get(),
            &BrowserSettings::setCustomBrowserType);
    // Queued, so the modal folder dialog opens from the event loop after the click's handling has
    // returned.
    connect(m_form->selectCustomBrowserPath, &QToolButton::clicked, this,
            &DesktopAppSettingsController::chooseCustomBrowserPath, Qt::QueuedConnection);
    // itemChanged also fires for changes other than the check state; browserRowChanged ignores
    // those by comparing with the installer.
    connect(m_form->supportedBrowserList, &QListWidget::itemChanged, this,
            &DesktopAppSettingsController::browserRowChanged);
}

void DesktopAppSettingsController::applyBrowserRegistrations()
{
    // Outside the three browser modes every browser is unregistered, whatever its row shows.
    const auto mode = m_trayController->proxyMode();
    const bool browserMode = mode == SystemTrayController::BrowserOverBle ||
                             mode == SystemTrayController::BrowserOverNfc ||
                             mode == SystemTrayController::BrowserOverFIDO;
    // Some browsers share one registration file (Tor Browser uses Firefox's;
    // a custom location may be any browser's). Unregistering first and
    // registering after keeps a shared file in place while any of its
    // browsers is checked; in browser order, an unchecked Tor would remove
    // Firefox's.
    for (const bool enable : {false, true}) {
        for (int browser = BrowserSettings::FIRST_SUPPORTED; browser < BrowserSettings::MAX_SUPPORTED; ++browser) {
            const bool checked = m_form->supportedBrowserList->item(browser)->checkState() == Qt::Checked;
            // The target state is "checked and in a browser mode". Pass false removes every
            // browser whose target is off, and pass true registers every browser whose target is
            // on, even when it is already in that state.
            if ((checked && browserMode) == enable)
                m_installer->setBrowserEnabled(browser, enable);
        }
    }
}

void DesktopAppSettingsController::chooseCustomBrowserPath()
{
    // Starts in the application's directory. Cancel returns an empty string and leaves the path as
    // it is.
    const QString directory = QFileDialog::getExistingDirectory(
        nullptr, tr("Select browser messaging location"),
        QFileInfo(QCoreApplication::applicationDirPath()).filePath(), QFileDialog::ShowDirsOnly);
    // Setting the text fires textChanged, so a chosen folder is saved through the location timer
    // like typed text.
    if (!directory.isEmpty())
        m_form->customBrowserPath->setText(directory);
}

void DesktopAppSettingsController::browserRowChanged(QListWidgetItem *item)
{
    SPDLOG_INFO("Item {} changed with role {}", item->text(), item->data(Qt::UserRole));
    const int browser = item->data(Qt::UserRole).toInt();
    const bool checked = item->checkState() == Qt::Checked;
    // Check states that match the installer, including those reached by text or data edits, do
    // nothing.
    if (checked == m_installer->isBrowserEnabled(browser))
        return;
    // A registration file shared with another browser stays while any row
    // that shares it is still checked.
    if (!checked && sharedRegistrationStillChecked(browser))
        return;
    m_installer->setBrowserEnabled(browser, checked);
}

bool DesktopAppSettingsController::sharedRegistrationStillChecked(int browser) const
{
    // Compares registration file paths: true when another browser uses the same file and its row
    // is still checked. Example: unchecking a browser whose file a checked row shares leaves that
    // file registered.
    const QString path = m_installer->registrationFilePath(browser);
    for (int other = BrowserSettings::FIRST_SUPPORTED; other < BrowserSettings::MAX_SUPPORTED; ++other) {
        if (other == browser || m_installer->registrationFilePath(other) != path)
            continue;
        if (m_form->supportedBrowserList->item(other)->checkState() == Qt::Checked)
            return true;
    }
    return false;
}
