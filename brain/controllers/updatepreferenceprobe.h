#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class FotaMetaLoader;
class QTimer;
class ReleaseImageLoader;
namespace vaxon {
class Ring;
}

// Answers, for the update preferences page, whether the selected bundle
// channel offers an update for the ring and which version: a burst of refresh
// requests within 100 ms costs one look-up of the channel's newest release,
// which is compared with the ring's installed firmware and, when it may be
// offered, confirmed by downloading its image.
class UpdatePreferenceProbe : public QObject
{
    Q_OBJECT

public:
    // The newest ring protocol for which an update is offered.
    static constexpr const char *NewestOfferedProtocol = "6.1.0";
    static constexpr int DeferMs = 100;

    UpdatePreferenceProbe(std::function<vaxon::Ring &()> ring, std::function<QString()> channel,
                          std::function<bool()> bundleLookup, std::function<bool()> manufacturingImage,
                          QObject *parent = nullptr);
    ~UpdatePreferenceProbe() override;

    bool channelRefreshPending() const { return m_channelRefreshPending; }
    bool selectedChannelUpdateAllowed() const { return m_selectedChannelUpdateAllowed; }
    bool mfgImageAvailable() const { return m_mfgImageAvailable; }
    QString channelVersionString() const { return m_channelVersionString; }

    // The loaders of the refresh under way (for inspection), null between refreshes.
    FotaMetaLoader *metadataLoader() const { return m_metaLoader.get(); }
    ReleaseImageLoader *imageLoader() const { return m_imageLoader.get(); }

public slots:
    void requestRefresh();
    void exit();
    void refreshNow();

signals:
    void stateChanged();

private:
    void metadataFinished();
    void imageFinished();
    void setPending(bool pending);
    void setAllowed(bool allowed);
    void setVersionString(const QString &version);

    std::function<vaxon::Ring &()> m_ring;
    std::function<QString()> m_channel;
    std::function<bool()> m_bundleLookup;
    std::function<bool()> m_manufacturingImage;
    std::shared_ptr<FotaMetaLoader> m_metaLoader;
    std::shared_ptr<ReleaseImageLoader> m_imageLoader;
    QTimer *m_deferTimer;
    bool m_channelRefreshPending = false;
    bool m_selectedChannelUpdateAllowed = false;
    bool m_mfgImageAvailable = false;
    QString m_channelVersionString;
};
