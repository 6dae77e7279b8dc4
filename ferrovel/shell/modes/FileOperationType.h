#pragma once

/** The file operations a mode is asked to carry out (ModeBase::manageFile) and its answers.
    1 and 2 are accepted without meaning; anything outside 1 to 4 is logged by the mode. */
namespace FileOperationType
{
enum
{
    saveAsMovie = 3,
    saveAsSound = 4
};

inline bool isKnown (int operation) { return operation >= 1 && operation <= 4; }

enum Result
{
    done = 0,
    failed = 1,
    notHandled = 2
};
} // namespace FileOperationType
