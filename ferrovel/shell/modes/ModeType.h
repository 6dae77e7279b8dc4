#pragma once

/** The numbers that name what the work area shows; kept in ApplicationState, written only by the
    main component. 0 until the main component sets the first mode. */
namespace ModeType
{
enum
{
    none = 0,
    thumbnail = 1,
    enlargeView = 2,
    upload = 3,
    effect = 4,
    edit = 5,
    uploadInputInfo = 6,
    uploadLogin = 7,
    uploadResult = 8
};

/** Modes that the three areas are told about from every source. */
inline bool isAreaMode (int mode) { return mode >= thumbnail && mode <= edit; }

/** Modes and upload pages: what the upload mode may announce. */
inline bool isAreaModeOrUploadPage (int mode) { return mode >= thumbnail && mode <= uploadResult; }
} // namespace ModeType
