#pragma once

/** Work watched by the progress window, usually running on a thread of its own. The window calls
    these on the message thread; they must be safe against the worker updating its progress. */
class FVProgressWindowListener
{
public:
    /** How far the shown bar may advance on one tick of the window. */
    virtual float getProgressStep() { return 0.005f; }

    /** The work's progress, 0 to 1. */
    virtual float getProgress() = 0;

    /** The user asked to stop the work. */
    virtual void cancel() = 0;

    /** True once the work is over, cancelled or not. */
    virtual bool isFinished() = 0;

    /** Called once, on the window's first tick. */
    virtual void start() {}

protected:
    ~FVProgressWindowListener() = default;
};
