#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QTimer>

#include <functional>
#include <optional>

#include "address.h"
#include "bluetooth/channel.h"
#include "command.h"
#include "error.h"
#include "response.h"

// Receives what a codec reports. DeviceImpl is the only implementation.
class ICodecObserver
{
public:
    virtual ~ICodecObserver() {}
    virtual void codec_opened(const std::optional<Error> &error) = 0;
    virtual void codec_response(const Response &response) = 0;
    virtual void codec_closed() = 0;
    virtual void codec_error(const Error &error) = 0;
    virtual void codec_softwareRevisionDiscovered(const QByteArray &value) = 0;
    virtual void codec_firmwareRevisionDiscovered(const QByteArray &value) = 0;
    virtual void codec_serialNumberDiscovered(const QByteArray &value) = 0;
    virtual void codec_requestDevicePair(const vaxon::Address &address,
                                         std::function<void(const std::optional<Error> &)> done) = 0;
};

// The command/response layer of one device connection: keeps the commands in a
// queue with exactly one in flight, frames and writes it through the channel,
// takes the next answer as the head's answer, times commands out and keeps an
// idle link alive with a package query.
class Codec : public QObject, public IChannelObserver
{
    Q_OBJECT
    Q_PROPERTY(int mtu READ mtu BINDABLE bindableMtu)

public:
    using Clock = std::function<QDateTime()>;

    Codec();
    ~Codec() override;

    void setChannel(Channel *channel);
    Channel *channel() const { return m_channel; }

    void open(vaxon::Address address, vaxon::VaxonServiceClass serviceClass);
    void close();
    void execute(const Command &command);

    int mtu() const { return m_mtu.value(); }
    QBindable<int> bindableMtu() { return &m_mtu; }

    template<typename Observer>
    void setCodecObserver(Observer *observer)
    {
        static_assert(std::is_base_of_v<QObject, Observer> && std::is_base_of_v<ICodecObserver, Observer>);
        m_observer = observer;
        m_toObserver = [](QObject *object) -> ICodecObserver * {
            return static_cast<ICodecObserver *>(static_cast<Observer *>(object));
        };
    }

    // The time source of the deadlines; the system's UTC clock unless a test
    // replaces it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // IChannelObserver
    void channel_opened(const std::optional<Error> &error) override;
    void channel_dataRead(const QByteArray &data) override;
    void channel_closed() override;
    void channel_disconnected() override;
    void channel_error(const Error &error) override;
    void channel_softwareRevisionDiscovered(const QByteArray &value) override;
    void channel_firmwareRevisionDiscovered(const QByteArray &value) override;
    void channel_serialNumberDiscovered(const QByteArray &value) override;
    void channel_requestDevicePair(const vaxon::Address &address,
                                   std::function<void(const std::optional<Error> &)> done) override;

private:
    ICodecObserver *observer() const;
    void connectChannel();
    void disconnectChannel();
    void sendCommand(const Command &command);
    void onError(const Error &error);
    void cleanUp();
    void onKeepAliveTick();
    void onPeriodicCheckTick();
    bool isLateAnswer(const QByteArray &payload);
    QDateTime now() const;

    Channel *m_channel = nullptr;
    QList<Command> m_commands;
    std::optional<Command> m_acknowledgedCommand;
    bool m_inResponse = false;
    QTimer m_keepAliveTimer{this};
    int m_keepAliveInterval = 5000;
    vaxon::VaxonServiceClass m_serviceClass = vaxon::VaxonServiceClass::Vaxon;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(Codec, int, m_mtu, 0)
    // A child of the codec, so that it can be found by its object name.
    QTimer m_periodicCheckTimer{this};
    QPointer<QObject> m_observer;
    ICodecObserver *(*m_toObserver)(QObject *) = nullptr;
    // A command that timed out after it was written: its answer may still
    // come and must not be taken as the answer of a later command.
    std::optional<Command> m_timedOutCommand;
    Clock m_clock;
};
