// The library's warnings (damaged or missing data that it fills in) end a
// decode early while a caller that refuses every picture that warns asks
// for it: the rest of the picture would only cost time.
#pragma once

#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// While set, the first warning ends the decode through the error manager's
// error_exit, as a library error does. Set on the decoding thread, before
// the decode.
extern bool StopDecodeAtFirstWarning;

// Replaces the emit_message of a manager that jpeg_std_error filled: it
// reports as the library's own does, and stops when asked.
void StopAtFirstWarningWhenAsked(jpeg_error_mgr& errors);

// StopDecodeAtFirstWarning set as asked for as long as this lives.
class WarningsStopDecodes {
public:
    explicit WarningsStopDecodes(bool stop) : previous_(StopDecodeAtFirstWarning) { StopDecodeAtFirstWarning = stop; }
    ~WarningsStopDecodes() { StopDecodeAtFirstWarning = previous_; }
    WarningsStopDecodes(const WarningsStopDecodes&) = delete;
    WarningsStopDecodes& operator=(const WarningsStopDecodes&) = delete;

private:
    bool previous_;
};
