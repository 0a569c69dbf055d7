/*
 * Builds the codec's report of one answer, copying the acknowledged command only when one is
 * given.
 */
#include "response.h"

Response::Response(const Command &command, const QByteArray &data, int protectedOperationsAck,
                   const std::optional<Command> &acknowledgedCommand)
    : command(command)
    , data(data)
    , protectedOperationsAck(protectedOperationsAck)
{
    if (acknowledgedCommand)
        this->acknowledgedCommand = *acknowledgedCommand;
}
