#pragma once

// The host's keep-awake request: while inhibited the host neither sleeps nor
// blanks the display.
class KeepAwake
{
public:
    virtual ~KeepAwake() = default;

    virtual void inhibit() = 0;
    virtual void release() = 0;
};
