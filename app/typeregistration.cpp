/*
 * Registers the C++ types the QML pages use with the QML type system, under three module URIs, and
 * the notification value types with the meta-type system. Nearly all are uncreatable: pages can
 * name them, read their enums and properties and use instances handed to them from C++, but
 * creating one in QML fails with the given message. registerTypesForPages must run before the
 * engine loads a page that imports these modules, since an import resolves against what is
 * registered when the page loads.
 */
#include "typeregistration.h"

#include "app.h"
#include "battery.h"
#include "brain.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "components/firmwaredownloadercomponent.h"
#include "components/ftsupdatercomponent.h"
#include "connection.h"
#include "controlleridinternal.h"
#include "controllers/bundleupdatecontroller.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/logincontroller.h"
#include "controllers/registrationcontroller.h"
#include "controllers/resetcontroller.h"
#include "controllers/ringdiscoverymodel.h"
#include "controllers/ringpaircontroller.h"
#include "controllers/systemtraycontroller.h"
#include "controllers/updateinfrastructure.h"
#include "device/device.h"
#include "dialogmanager.h"
#include "models/firmwarechannelsmodel.h"
#include "ring.h"
#include "ringbluetooth.h"
#include "ringconnector.h"
#include "status.h"
#include "statusbar.h"
#include "sysnotify/notificationenums.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"
#include "transitionidinternal.h"
#include "vaxonappimpl.h"
#include "webservice/fotametaloader.h"
#include "webservice/fotasemanticmetaloader.h"
#include "webservice/releaseimageloader.h"
#include "webservice/reportissuemodel.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace {

// The module that holds every type below except the notification types, imported by pages as
// version 1.0.
constexpr auto Uri = "com.pendravale.dravik";
constexpr auto SysNotifyUri = "com.pendravale.dravik.sysnotify";
// The reason the QML engine reports when a page tries to create a type registered with it.
const QString Uncreatable = QStringLiteral("Uncreatable object");
const QString NoRingForYou = QStringLiteral("You have no right to create a Ring");

// Makes "brain.sysnotify" 1.0 importable: NotificationManager as a singleton the engine gets from
// its create factory, and QQuickItem without a QML name, so properties of that type can be used
// from the module.
void registerNotificationModule()
{
    constexpr auto ModuleUri = "brain.sysnotify";
    qmlRegisterSingletonType<SysNotify::NotificationManager>(ModuleUri, 1, 0, "NotificationManager",
                                                             &SysNotify::NotificationManager::create);
    qmlRegisterType<SysNotify::NotificationObject>(ModuleUri, 1, 0, "NotificationObject");
    qmlRegisterAnonymousType<QQuickItem>(ModuleUri, 1);
    qmlRegisterModule(ModuleUri, 1, 0);
}

} // namespace

void registerTypesForPages()
{
    // Registers the two notification value types with the meta-type system, so that they can be
    // held in a QVariant and passed through queued connections.
    qRegisterMetaType<SysNotify::Notification>();
    qRegisterMetaType<SysNotify::NotificationButtons>();
    registerNotificationModule();

    // The order follows the pages' expectations.
    qmlRegisterUncreatableType<vaxon::Ring>(Uri, 1, 0, "Ring", NoRingForYou);
    // Battery and Bluetooth reuse the Ring message as their refusal.
    qmlRegisterUncreatableType<vaxon::Battery>(Uri, 1, 0, "Battery", NoRingForYou);
    qmlRegisterUncreatableType<vaxon::Bluetooth>(Uri, 1, 0, "Bluetooth", NoRingForYou);
    qmlRegisterUncreatableType<App>(Uri, 1, 0, "App", QStringLiteral("You have no right to create an App"));
    qmlRegisterUncreatableType<Brain>(Uri, 1, 0, "Brain", QStringLiteral("You have no right to create a Brain"));
    // Only the enums of these meta-objects reach the pages: they read values such as Connection's
    // without any object behind them, and nothing can be created.
    qmlRegisterUncreatableMetaObject(ConnectionTypes::staticMetaObject, Uri, 1, 0, "Connection",
                                     QStringLiteral("You have no right to create a Connection"));
    qmlRegisterUncreatableMetaObject(Constants::ControllerIdInternal::staticMetaObject, Uri, 1, 0, "ControllerId",
                                     QStringLiteral("Don't create a controllerId, use it as an enum!"));
    qmlRegisterUncreatableMetaObject(Constants::TransitionIdInternal::staticMetaObject, Uri, 1, 0, "TransitionId",
                                     QStringLiteral("Don't create a transitionId, use it as an enum!"));
    qmlRegisterUncreatableType<Status>(Uri, 1, 0, "Status", QStringLiteral("You have no right to create Status"));
    // Creatable: a page may make its own StatusBar, whose theme it can only read.
    qmlRegisterType<StatusBar>(Uri, 1, 0, "StatusBar");
    qmlRegisterUncreatableType<DialogManager>(Uri, 1, 0, "DialogManager", Uncreatable);
    qmlRegisterUncreatableType<FailureReportController>(Uri, 1, 0, "FailureReportController", Uncreatable);
    // Known to the pages as a type, never made by them: it has no default
    // constructor (the engine's own message explains a refused creation).
    qmlRegisterUncreatableType<RingPairController>(Uri, 1, 0, "RingPairController", QString());
    qmlRegisterUncreatableType<ReportIssueModel>(Uri, 1, 0, "ReportIssueModel", Uncreatable);
    qmlRegisterUncreatableType<ReportIssueMediaItem>(Uri, 1, 0, "ReportIssueMediaItem", Uncreatable);
    qmlRegisterUncreatableType<RingConnector>(Uri, 1, 0, "RingConnector", Uncreatable);
    qmlRegisterUncreatableType<ResetController>(Uri, 1, 0, "ResetController", Uncreatable);
    qmlRegisterUncreatableType<BundleUpdateController>(Uri, 1, 0, "BundleUpdateController", Uncreatable);
    qmlRegisterUncreatableType<FotaMetaLoader>(Uri, 1, 0, "FotaMetaLoader", Uncreatable);
    qmlRegisterUncreatableType<FotaSemanticMetaLoader>(Uri, 1, 0, "FotaSemanticMetaLoader", Uncreatable);
    qmlRegisterUncreatableType<ReleaseImageLoader>(Uri, 1, 0, "ReleaseImageLoader", Uncreatable);
    qmlRegisterUncreatableType<FirmwareChannelsModel>(Uri, 1, 0, "FirmwareChannelsModel", Uncreatable);
    qmlRegisterUncreatableType<BackgroundFotaManager>(Uri, 1, 0, "BackgroundFotaManager", Uncreatable);
    // Creatable from QML, unlike the controllers around it.
    qmlRegisterType<RingDiscoveryModel>(Uri, 1, 0, "RingDiscoveryModel");
    qmlRegisterUncreatableType<LoginController>(Uri, 1, 0, "LoginController", Uncreatable);
    qmlRegisterUncreatableType<RegistrationController>(Uri, 1, 0, "RegistrationController", Uncreatable);
    qmlRegisterUncreatableType<vaxon::Device>(Uri, 1, 0, "Device", Uncreatable);
    qmlRegisterUncreatableType<vaxon::Ring>(Uri, 1, 0, "Ring", Uncreatable);
    qmlRegisterUncreatableType<FirmwareDownloaderComponent>(Uri, 1, 0, "FirmwareDownloaderComponent", Uncreatable);
    qmlRegisterUncreatableType<FtsUpdaterComponent>(Uri, 1, 0, "FtsUpdaterComponent", Uncreatable);
    qmlRegisterUncreatableType<BluetoothStateManager>(Uri, 1, 0, "BluetoothStateManager", Uncreatable);

    // The notification types again, under a second URI: here NotificationManager is an uncreatable
    // type, whereas "brain.sysnotify" gives it as a singleton.
    qmlRegisterUncreatableType<SysNotify::NotificationManager>(SysNotifyUri, 1, 0, "NotificationManager", Uncreatable);
    qmlRegisterType<SysNotify::NotificationObject>(SysNotifyUri, 1, 0, "NotificationObject");
    qmlRegisterUncreatableType<SysNotify::NotificationEnums>(SysNotifyUri, 1, 0, "NotificationEnums", Uncreatable);
    qmlRegisterType<SysNotify::NotificationButtonsObject>(SysNotifyUri, 1, 0, "NotificationButtonsObject");

    qmlRegisterUncreatableType<SystemTrayController>(Uri, 1, 0, "SystemTrayController", Uncreatable);
    // Lets pages know the application object's type and its members; the object itself comes from
    // C++.
    qmlRegisterUncreatableType<VaxonAppImpl>(Uri, 1, 0, "VaxonAppImpl", Uncreatable);
}
