#pragma once

/** Told when the system reports that devices came or went; the listener rescans for the recorder. */
class DevConnectionListener
{
public:
    virtual ~DevConnectionListener() = default;
    virtual void devConnectionChanged() = 0;
};
