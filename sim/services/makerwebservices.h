#pragma once

#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "services/logservice.h"
#include "services/logtranslationservice.h"
#include "services/popsservice.h"
#include "services/supportservice.h"
#include "services/supportsiteservice.h"

#include <memory>

namespace vaxon::sim {

// All of the maker's web services on one local server, as the try-it mode and
// the end-to-end tests use them: sign-in (with the demo organisation), log
// upload, log translation, protected operations, support requests and the
// support web pages.
class MakerWebServices
{
public:
    explicit MakerWebServices(QByteArray popsKey = PopsCipher::defaultKey());

    // Listens on 127.0.0.1; returns false when no port could be had.
    bool start(quint16 port = 0);
    // Points the application's service-address variables at this server
    // (account, protected operations, support, log translation).
    void exportAddresses() const;

    LocalWebServices &server() { return m_server; }
    AccountService &accounts() { return m_accounts; }
    LogService &logs() { return m_logs; }
    LogTranslationService &translation() { return m_translation; }
    PopsService &pops() { return m_pops; }
    SupportService &support() { return m_support; }

private:
    LocalWebServices m_server;
    AccountService m_accounts{m_server};
    LogService m_logs{m_server};
    LogTranslationService m_translation{m_server};
    PopsService m_pops;
    SupportService m_support{m_server};
    SupportSiteService m_supportSite{m_server};
};

} // namespace vaxon::sim
