#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// Program-wide immutable values shared between subsystems. Each value is
// built once and never changed; readers take copies.
namespace Constants {

// --- Bluetooth UUIDs ---------------------------------------------------------
// Compared as UUIDs, never as text.

// Ring service and its data characteristic (GATT link service type 0).
inline const QBluetoothUuid RingServiceUuid{QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001")};
inline const QBluetoothUuid RingDataCharacteristicUuid{QStringLiteral("ad34b93b-4a63-4179-b109-af48bf100002")};
// Recovery service served by a ring in recovery mode (service type 1).
inline const QBluetoothUuid RecoveryServiceUuid{QStringLiteral("bd34b93b-4a63-4179-b109-af48bf101001")};
inline const QBluetoothUuid RecoveryDataCharacteristicUuid{QStringLiteral("bd34b93b-4a63-4179-b109-af48bf100002")};

// FIDO Bluetooth transport characteristics.
inline const QUuid FidoControlPointUuid{QStringLiteral("F1D0FFF1-DEAA-ECEE-B42F-C9BA7ED623BB")};
inline const QUuid FidoStatusUuid{QStringLiteral("F1D0FFF2-DEAA-ECEE-B42F-C9BA7ED623BB")};
inline const QUuid FidoControlPointLengthUuid{QStringLiteral("F1D0FFF3-DEAA-ECEE-B42F-C9BA7ED623BB")};

// Update service of the ring's STM32 bootloader and its characteristics.
inline const QBluetoothUuid UpdateServiceUuid{QStringLiteral("0000FE20-CC7A-482A-984A-7F2ED5B3E58F")};
inline const QBluetoothUuid UpdateBaseAddressCharacteristicUuid{QStringLiteral("0000FE22-8e22-4541-9d4c-21edae82ed19")};
inline const QBluetoothUuid UpdateConfirmationCharacteristicUuid{QStringLiteral("0000FE23-8e22-4541-9d4c-21edae82ed19")};
inline const QBluetoothUuid UpdateRawDataCharacteristicUuid{QStringLiteral("0000FE24-8e22-4541-9d4c-21edae82ed19")};

// Device Information strings read after service discovery; the information is
// complete once one value of each has been read.
inline const QSet<QBluetoothUuid> DeviceInformationCharacteristics{
    QBluetoothUuid(QBluetoothUuid::CharacteristicType::SoftwareRevisionString),
    QBluetoothUuid(QBluetoothUuid::CharacteristicType::FirmwareRevisionString),
    QBluetoothUuid(QBluetoothUuid::CharacteristicType::SerialNumberString),
};

// Rings whose protocol version is older than this cannot take access requests.
inline const QByteArray MinimumAccessRequestApiVersion{"2.0.0"};

// --- Keys of the persistent store and their defaults ------------------------
// Keys ending in ".cbor" hold CBOR records; every other key a QDataStream
// encoded value whose default is given where it is read.
namespace StoreKeys {
inline const QString MarketingCommunication{QStringLiteral("prefs.marketingCommunication")};
inline const QString QuitOnClose{QStringLiteral("prefs.quit_on_close")};
inline const QString EulaAccepted{QStringLiteral("prefs.eulaAccepted")};
inline const QString TosAccepted{QStringLiteral("prefs.tosAccepted")};
inline const QString ProxyMode{QStringLiteral("prefs.proxyMode")};
inline const QString ActiveDeviceIndex{QStringLiteral("devicemanager.activeDeviceIndex")};
inline const QString RingDeviceAddress{QStringLiteral("ring.deviceaddress.cbor")};
inline const QString RingState{QStringLiteral("ring.state.cbor")};
inline const QString RingStateLegacy{QStringLiteral("ring.state")};
inline const QString FotaVersionImage{QStringLiteral("fota.versionImage.cbor")};
inline const QString FotaVersionImageMeta{QStringLiteral("fota.versionImageMeta.cbor")};
inline const QString FotaNewVersionIgnored{QStringLiteral("fota.newVersionIgnored")};
inline const QString CustomBrowserLocation{QStringLiteral("browser.customBrowserLocation")};
inline const QString CustomBrowserType{QStringLiteral("browser.customBrowserType")};
inline const QString Language{QStringLiteral("language")};
inline const QString LanguageOnboardingCompleted{QStringLiteral("language.onboardingCompleted")};
inline const QString FotaSelectedChannel{QStringLiteral("fota.selectedChannel")};
inline const QString BundleSelectedChannel{QStringLiteral("bundle.selectedChannel")};
} // namespace StoreKeys

namespace StoreDefaults {
inline constexpr bool MarketingCommunication = true;
inline constexpr bool QuitOnClose = true;
inline constexpr bool EulaAccepted = false;
inline constexpr bool TosAccepted = false;
inline constexpr int ProxyMode = 1; // BrowserOverBle
inline constexpr int ActiveDeviceIndex = 0;
inline constexpr int CustomBrowserType = 7; // CUSTOM
inline constexpr bool LanguageOnboardingCompleted = false;
} // namespace StoreDefaults

// The ring in slot 0 keeps its keys in this scope; a ring in slot n > 0 in
// the scope ringScope(n).
inline const QString RingScope{QStringLiteral("ring")};
inline const QStringList RingScopeKeys{StoreKeys::RingDeviceAddress, StoreKeys::RingState,
                                       StoreKeys::RingStateLegacy};
QString ringScope(int slot);

// --- Firmware channels --------------------------------------------------------
inline const QString DefaultFirmwareChannel{QStringLiteral("Stable")};
inline const QString BundleChannelLabel{QStringLiteral("Bundle")};

// --- File-system locations ----------------------------------------------------
// Computed on first use, which the application makes only after it has set
// its organisation and application names (before that, the data location
// would point at the user's shared data folder).
QString appDataDirectory();
inline const QString LogSubdirectoryName{QStringLiteral("logs/")};
// The application data directory + "/" + "logs/": ends with a slash, so a file
// name appended to it lands inside the directory.
QString logDirectory();

// --- Failure-report vocabulary --------------------------------------------
namespace Report {
inline const QString ErrorCategory{QStringLiteral("ErrorCategory")};
inline const QString ErrorObject{QStringLiteral("ErrorObject")};
inline const QString FirmwareRevisionString{QStringLiteral("FirmwareRevisionString")};
inline const QString SoftwareRevisionString{QStringLiteral("SoftwareRevisionString")};
inline const QString SerialMacString{QStringLiteral("SerialMacString")};
inline const QString SerialNumberString{QStringLiteral("SerialNumberString")};
inline const QString CategoryBluetooth{QStringLiteral("Bluetooth")};
inline const QString CategoryProtocol{QStringLiteral("Protocol")};
inline const QString CategoryColorCode{QStringLiteral("ColorCode")};
// Appended after every line of a report's log detail.
inline const QString LogDetailLineEnd{QStringLiteral("\r\n")};
} // namespace Report

// --- Browser integration --------------------------------------------------
inline const QString NativeMessagingHostName{QStringLiteral("com.vaxonring.app_browser")};
// Manifest "allowed_extensions" of Firefox-family browsers.
inline const QStringList FirefoxAllowedExtensions{QStringLiteral("browser-bridge@vaxonring.com")};
// Manifest "allowed_origins" of every other browser.
inline const QStringList ChromeAllowedOrigins{
    QStringLiteral("chrome-extension://hkpbnlmjfcdoaibgepkfdngjmjdkabec/"),
    QStringLiteral("chrome-extension://ofndpjgnhlcmeikcaagbjbedhkpjlmid/"),
};
// The native-messaging host key of a browser (a BrowserSettings::SupportedBrowsers
// value); empty for the custom browser and for values outside the enum.
QString nativeMessagingRegistryKey(int browser);
// Whether a browser family takes "allowed_extensions" (Firefox, Tor Browser)
// rather than "allowed_origins".
bool usesAllowedExtensions(int browser);

// --- Firmware cache schema ----------------------------------------------------
// Images table first, then metadata; both safe to run at every open.
extern const QString FirmwareImagesTableStatement;
extern const QString FirmwareMetadataTableStatement;
inline const QString FirmwareCacheFileName{QStringLiteral("firmware_cache.db")};

} // namespace Constants
