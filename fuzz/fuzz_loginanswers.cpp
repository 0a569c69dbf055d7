// The sign-in service's answers (organisation lookup, login), as the client
// reads them: whatever the body, an answer is either a message for the user
// or an account with a credential, a user id and a valid expiry.
#include "fuzzsupport.h"
#include "webservice/loginwebservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);

    const auto lookup = LoginWebService::parseLookupAnswer(body);
    if (const auto *found = std::get_if<OrgLookupResponse>(&lookup); found && found->organizationUuid.isNull())
        __builtin_trap();

    const OrgLoginRequestData request{"user", "secret", "org", QUuid::createUuidV5(QUuid(), QString("org"))};
    const auto login = LoginWebService::parseLoginAnswer(body, request);
    if (const auto *account = std::get_if<OrgLoginResponseData>(&login)) {
        if (account->accessCredential.isEmpty() || account->userUuid.isNull() || !account->expiry.isValid()
            || account->organizationUuid.isNull() || account->password != request.password)
            __builtin_trap();
    }
    return 0;
}
