// The ICC profile of the monitor, which soft proofs are drawn into and whose
// creation date tells how old the monitor's calibration is. The preference
// "MonitorProfile" names the profile file; without it, the profile that the
// X display announces on the root window of its screen 0 (the property
// _ICC_PROFILE, set by colour managers). Without an X display (offscreen)
// there is none. GUI thread only.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/time/UDateTime.h"

#include <QByteArray>

// Profiles larger than this are not taken (a monitor profile is at most a
// few megabytes).
constexpr qint64 kMaxMonitorProfileBytes = 64 * 1024 * 1024;

// The bytes of the _ICC_PROFILE property of screen 0's root window; empty
// without an X display, without the property, or when it is larger than
// kMaxMonitorProfileBytes.
QByteArray rootWindowIccProfile();

// The profile file: the preference's file when it names one (none when
// that file cannot be read), else the X property's bytes written to
// "monitor.icc" in the process's temporary folder; an empty specification
// when there is neither.
UFileSpecCore monitorProfileFile();

// The creation date of the profile of monitor `screen` (local time); null
// for any screen but 0, without a profile, or when the profile's header
// holds no date. A preference file that cannot be read is logged at ERROR.
UDateTime monitorCalibrationDate(int screen);
