/*
 * Forwards each FIDO GATT message to the virtual authenticator and relays the authenticator's
 * activity as keepalive statuses through the callback of the latest request. fidoLinkLost drops
 * that callback and cancels any work still running.
 */
#include "devices/fidoauthenticatorhandler.h"

namespace vaxon::sim {

FidoAuthenticatorHandler::FidoAuthenticatorHandler(VirtualAuthenticator *authenticator, QObject *parent)
    : QObject(parent)
    , m_authenticator(authenticator)
{
    connect(authenticator, &VirtualAuthenticator::activityChanged, this,
        [this](VirtualAuthenticator::Activity activity) {
            // Idle sends nothing; UpNeeded maps to UserPresenceNeeded, and every other non-idle
            // activity maps to Processing.
            if (!m_keepAlive || activity == VirtualAuthenticator::Activity::Idle)
                return;
            m_keepAlive(activity == VirtualAuthenticator::Activity::UpNeeded ? KeepAliveStatus::UserPresenceNeeded
                                                                             : KeepAliveStatus::Processing);
        });
}

void FidoAuthenticatorHandler::handleFidoMessage(const QByteArray &message, Answer answer, KeepAlive keepAlive)
{
    if (!m_authenticator)
        return;
    m_keepAlive = std::move(keepAlive);
    // Each request gets a number, and a reply clears the keepalive only when no later request has
    // replaced it. For example, a reply to request 1 arriving after request 2 started leaves
    // request 2's keepalive in place.
    const quint64 request = ++m_request;
    m_authenticator->request(message, [this, request, answer = std::move(answer)](const QByteArray &response) {
        if (request == m_request)
            m_keepAlive = nullptr;
        answer(response);
    });
}

void FidoAuthenticatorHandler::fidoLinkLost()
{
    m_keepAlive = nullptr;
    if (m_authenticator && m_authenticator->busy())
        m_authenticator->cancel();
}

} // namespace vaxon::sim
