/*
 * Registers itself as the channel's observer when constructed and turns each callback into a
 * Report appended to reports, tagged with a kind string such as "opened", "data" or "pair". Tests
 * then query that list by kind: kinds gives the order, count the number and last the newest match.
 * pairingAnswer and holdPairing are read when the pair request arrives, so set them beforehand.
 */
#pragma once

// An IChannelObserver that records every report in order, for assertions.
// The pairing request is answered at once (with pairingAnswer) unless
// holdPairing is set; then the completion waits in heldPairing.

#include "bluetooth/channel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ChannelRecorder : public QObject, public IChannelObserver
{
    Q_OBJECT
public:
    struct Report
    {
        QString kind;
        QByteArray data;
        std::optional<Error> error;
    };

    explicit ChannelRecorder(Channel *channel) { channel->observer.set(this); }

    void channel_opened(const std::optional<Error> &error) override { add({ "opened", {}, error }); }
    void channel_dataRead(const QByteArray &data) override { add({ "data", data, {} }); }
    void channel_closed() override { add({ "closed", {}, {} }); }
    void channel_disconnected() override { add({ "disconnected", {}, {} }); }
    void channel_error(const Error &error) override { add({ "error", {}, error }); }
    void channel_softwareRevisionDiscovered(const QByteArray &value) override
    {
        add({ "software", value, {} });
    }
    void channel_firmwareRevisionDiscovered(const QByteArray &value) override
    {
        add({ "firmware", value, {} });
    }
    void channel_serialNumberDiscovered(const QByteArray &value) override { add({ "serial", value, {} }); }
    // pairedAddress keeps only the newest request's address, and while holdPairing is set a second
    // request replaces heldPairing, so only the latest completion can still be called.
    void channel_requestDevicePair(
        const vaxon::Address &address, std::function<void(const std::optional<Error> &)> done) override
    {
        pairedAddress = address;
        add({ "pair", {}, {} });
        if (holdPairing)
            heldPairing = std::move(done);
        else
            done(pairingAnswer);
    }

    QStringList kinds() const
    {
        QStringList result;
        for (const Report &report : reports)
            result << report.kind;
        return result;
    }
    // Rebuilds the kind list on each call; for reports opened, data, data, count("data") gives 2.
    int count(const QString &kind) const { return int(kinds().count(kind)); }
    const Report *last(const QString &kind) const
    {
        // Walks from the end, so the newest report of that kind is returned.
        for (auto it = reports.crbegin(); it != reports.crend(); ++it) {
            if (it->kind == kind)
                return &*it;
        }
        return nullptr;
    }
    // True once a report of that kind arrived (the open attempt, a response, ...).
    bool has(const QString &kind) const { return last(kind) != nullptr; }

    QList<Report> reports;
    bool holdPairing = false;
    std::optional<Error> pairingAnswer;
    std::function<void(const std::optional<Error> &)> heldPairing;
    vaxon::Address pairedAddress;

private:
    void add(Report report) { reports.append(std::move(report)); }
};
