/*
 * Declares the decoded advertisement value, exposed to QML as the value type "advertisement" with
 * read-only type and xjVersion, registered with Qt's meta-type system and printable through fmt.
 * Decoding happens once, in the constructor; accessors only return the stored results, and setters
 * change single fields without re-running any decoder.
 */
#pragma once

#include "address.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QBluetoothUuid>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

// One Bluetooth Low Energy advertisement of a ring or a stick, decoded from
// the maker's manufacturer data (company 0x083D) when the value is built.
class Advertisement
{
    Q_GADGET
    QML_VALUE_TYPE(advertisement)
    Q_PROPERTY(Advertisement::Type type READ type)
    Q_PROPERTY(int xjVersion READ xjVersion)

public:
    // Values 0 to 8 are what byte 1 of the manufacturer data may carry; FIRST_VALID and LAST_VALID
    // alias the ends of that range, which decodeType and isValidType test against, while
    // RecoveryMode and None sit outside it.
    enum class Type : quint8 {
        RegisteredAndAuthenticated = 0,
        FirstTimeSetup = 1,
        Pairing = 2,
        RegisteredBattery = 3,
        RegisteredShore = 4,
        UnregisteredBattery = 5,
        UnregisteredShore = 6,
        Error = 7,
        SecureElementUpdate = 8,
        FIRST_VALID = RegisteredAndAuthenticated,
        LAST_VALID = SecureElementUpdate,
        RecoveryMode = 254,
        None = 255,
    };
    Q_ENUM(Type)

    static constexpr quint16 kCompanyId = 0x083D;

    // Delegates with empty data, so every decoded field is -1, the type is None and the generation
    // is 3.
    Advertisement();
    Advertisement(Type type, vaxon::Address address, QByteArray manufacturerData);

    // Two advertisements are equal when they announce the same state of the
    // same advertiser; battery, versions and time are not compared.
    bool operator==(const Advertisement &other) const;
    bool operator!=(const Advertisement &other) const { return !(*this == other); }

    Type type() const { return m_type; }
    // Returns a copy of the address, not a reference.
    vaxon::Address getAddress() const { return m_address; }
    const QByteArray &manufacturerData() const { return m_mfgData; }
    int xjVersion() const { return m_xjVersion; }
    int batteryLevel() const { return m_batteryLevel; }
    const QDateTime &timestamp() const { return m_timeStamp; }
    const QList<QBluetoothUuid> &discoveredServices() const { return m_discoveredServices; }
    int bootloaderVersion() const { return m_bootloaderVersion; }
    int firmwareVersion() const { return m_firmwareVersion; }
    int fidoVersion() const { return m_fidoVersion; }
    QString address() const { return m_address.address(); }

    bool isRecoveryMode() const { return m_type == Type::RecoveryMode; }
    bool isXj3() const { return m_xjVersion == 3; }
    bool hasXjVersion(int version) const { return m_xjVersion == version; }

    void setType(Type type) { m_type = type; }
    // The battery level stays as it was decoded with the earlier generation.
    void setXjVersion(int version) { m_xjVersion = version; }
    // Nothing in the constructor fills this list; it stays empty until it is set here.
    void setDiscoveredServices(const QList<QBluetoothUuid> &services) { m_discoveredServices = services; }
    void touch();
    void setTimestamp(const QDateTime &timestamp) { m_timeStamp = timestamp; }

    static Type decodeType(QByteArrayView data);
    static int decodeBootloaderVersion(QByteArrayView data);
    static int decodeFirmwareVersion(QByteArrayView data);
    static int decodeSeAppletVersion(QByteArrayView data);
    static bool checkSeAppletVersionForPasskeyManagement(QByteArrayView data);
    static bool isValidType(Type type);

    // The stored form inside a ring record: every member, by name.
    friend void to_json(nlohmann::json &json, const Advertisement &advertisement);
    friend void from_json(const nlohmann::json &json, Advertisement &advertisement);

private:
    static int decodeModelGeneration(const vaxon::Address &address);
    static bool isRecoveryAdvertiser(const vaxon::Address &address);
    static int decodeBatteryLevel(QByteArrayView data, int generation);
    static int decodeFidoVersion(QByteArrayView data);

    Type m_type = Type::None;
    vaxon::Address m_address;
    QByteArray m_mfgData;
    // Generation 2 or 3 as decoded from the address; 3 unless the name begins with "Vaxon-".
    int m_xjVersion = 3;
    // -1 here and in the three version fields means the value could not be decoded from the data.
    int m_batteryLevel = -1;
    // Set to the current UTC time at construction and again by touch(); setTimestamp overrides it.
    QDateTime m_timeStamp;
    QList<QBluetoothUuid> m_discoveredServices;
    int m_bootloaderVersion = -1;
    int m_firmwareVersion = -1;
    int m_fidoVersion = -1;
};

Q_DECLARE_METATYPE(Advertisement)

// "Advertisement(Type=<key>, <address>, Mfg=<lower-case hex>, Bat=<level>)".
// Format options are read and ignored.
template<>
struct fmt::formatter<Advertisement>
{
    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}')
            ++it;
        return it;
    }

    template<typename Context>
    auto format(const Advertisement &advertisement, Context &ctx) const -> decltype(ctx.out())
    {
        const QByteArray hex = advertisement.manufacturerData().toHex();
        // typeKey turns the type into its enumerator name, and the address prints through its own
        // formatter.
        return fmt::format_to(ctx.out(), "Advertisement(Type={}, {}, Mfg={}, Bat={})", typeKey(advertisement.type()),
                              advertisement.getAddress(), std::string_view(hex.constData(), size_t(hex.size())),
                              advertisement.batteryLevel());
    }

    static const char *typeKey(Advertisement::Type type);
};
