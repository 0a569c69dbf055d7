#pragma once

#include "models/ringlogrecord.h"

#include <cstdint>

// A first-in, first-out queue of downloaded ring logs. Used on the GUI
// thread only.
class RingLogDatabaseInterface
{
public:
    virtual ~RingLogDatabaseInterface();

    virtual int64_t countRecords() = 0;
    // The record at that position, 0 being the oldest.
    virtual RingLogRecord query(int64_t index) = 0;
    // Deletes the oldest record; throws std::invalid_argument "Database empty"
    // when there is none.
    virtual void removeFirst() = 0;
    virtual void clear() = 0;
    virtual void append(const RingLogRecord &record) = 0;

    // Deletes the record of that row (RingLogRecord::rowId). Returns false,
    // without touching any other record, when the row no longer exists.
    virtual bool removeRecord(int64_t rowId) = 0;
    // Takes the row at that position out of the queue without decoding it:
    // a row that cannot be read is kept in a file beside the store instead
    // of blocking the queue. Returns the file's path, empty when nothing was
    // there to set aside.
    virtual QString setAside(int64_t index) = 0;
};
