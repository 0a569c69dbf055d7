#pragma once

#include <QByteArray>

#include <optional>

#include "command.h"

// The codec's report of one answer: the command that was in flight, the answer
// bytes, whether the answer is a protected-operations acknowledgement, and the
// command that the previous answer (an acknowledgement) answered.
class Response
{
public:
    Response(const Command &command, const QByteArray &data, int protectedOperationsAck,
             const std::optional<Command> &acknowledgedCommand);

    Command command;
    QByteArray data;
    int protectedOperationsAck = 0;
    std::optional<Command> acknowledgedCommand;
};
